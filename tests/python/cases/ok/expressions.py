a or b or c and d and not e
a < b <= c > d >= e == f != g in h not in i is j is not k
a | b ^ c & d << e >> f + g - h * i / j // k % l @ m ** -n ** ~o
-2 ** 2
(-2) ** 2
2 ** -1
a if b else c if d else e
lambda: 0
lambda x, y=1, *a, z, w=2, **k: x
lambda x, /, y: y
f(a, *b, c=1, *d, **e, f=2)
f(x for x in y)
f(a)(b)[c].d[e:f, g:h:i, ::j, k][l:]
x[1:2, ...]
x[*a]
x[a:=1]
[1, *a, 2]
(1,)
()
(1, 2, *a)
{1, 2, *a}
{}
{1: 2, **a, 3: 4}
[x for x in y if x if not x for z in x]
{x for x in y}
{k: v for k, v in items}
(x async for x in y)
[(x := 1) for y in z]
(yield)
await x
...
None, True, False
0, 1, 0x1f, 0o17, 0b101, 1_000, 1.5, 1e10, .5, 5., 1j, 1.5J, 0xE
if (n := len(a)) > 10: pass
print(f(a, b=1)[0].attr)
x = *a, *b
x = [*a, *b]
a.b.c.d.e.f
not not not x
~-+x
