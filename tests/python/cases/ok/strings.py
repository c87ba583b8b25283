s = 'single' "double" """triple
line""" '''other'''
b = b'bytes\x00\xff' rb'raw\n' Rb"x"
r = r'\d+\n' R"\\"
u = u'unicode'
e = '\n\t\r\\\'\"\a\b\f\v\0\101\x41\u00e9\U0001F600\N{BULLET}'
sur = '\ud800'
unk = '\d \w'
cat = 'a' 'b' "c"
f1 = f'plain'
f2 = f'{x}' f'{y!r}' f'{z!s:>{width}}' f'{w!a}'
f3 = f'{x=}' f'{x = }' f'{x=!s}' f'{x=:10}'
f4 = f"{'nested'}" f'{"a" "b"}' f'{{literal}}' f'a{x}b{y}c'
f5 = rf'\d{x}\n' fr'{x}\t' F'{x:{{}}}'
f6 = f'{x:}' f'{x!r:}' f'{3.14:.2f}' f'{x:%H:%M}'
f7 = 'a' f'{x}' 'b' f'' ''
f8 = f"""multi
{x}
line"""
f9 = f'{x:{y}.{z}f}'
f10 = f'{(lambda: 1)()}'
f11 = f'{a["k"]}' f'{ {1: 2}[1] }' f'{x,}' f'{*a,}'
empty = ''
empty_bytes = b''
