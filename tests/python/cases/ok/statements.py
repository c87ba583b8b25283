import os, os.path as osp
import a.b.c
from . import x
from .. import (y as z, w,)
from ...pkg.mod import *
from .mod import name as alias
global g1, g2
x = y = 1
x: int
x: list[int] = []
x += 1; x -= 1; x *= 2; x @= m; x /= 2; x //= 2; x %= 2; x **= 2
x >>= 1; x <<= 1; x &= 1; x |= 1; x ^= 1
del x, y[0], z.a
del (a, b), [c]
assert x, "message"
raise
raise E from None
pass
if a:
    pass
elif b:
    pass
elif c:
    pass
else:
    pass
while x:
    break
else:
    continue
for i, j in pairs:
    pass
else:
    pass
async def f():
    async for x in y:
        await x
    async with a as b, c:
        pass
    return
with a as (b, c), d as [e, *f]:
    pass
with (open(x) as f, open(y) as g,):
    pass
with (a, b):
    pass
with (a, b) as c:
    pass
try:
    pass
except E as e:
    pass
except (A, B):
    pass
except:
    pass
else:
    pass
finally:
    pass
try:
    pass
except* ValueError as eg:
    pass
try:
    pass
finally:
    pass
class C(B, metaclass=M, **kw):
    x = 1
    def m(self): return self
@decorator
@decorator.attr(1)[2]
@(lambda f: f)
class D: pass
def g():
    nonlocal_value = 1
    def h():
        nonlocal nonlocal_value
        yield
        yield from h()
        x = yield 1, 2
