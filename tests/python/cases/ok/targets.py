a, b = c
a, *b = c
*a, b = c
[a, [b, *c]] = d
(a, (b, c)) = d
a.b, c[d], *e.f = g
*a, = b
a = *b,
for *a, b in c: pass
for (a, b), c in d: pass
for a.b in c: pass
for x, in y: pass
[x for x, in y]
[x for (a, *b) in y]
x[1], y.z = 1, 2
(x) = 1
[x] = 1
(x): int = 1
(x.y): int
x[0]: int
*a = 1
