0x_
1e+_
0b1__0
1if 1else 0
1.__x
