def a(): pass
def b(x, y=1, *args, z, w=2, **kwargs): pass
def c(x, /): pass
def d(x, /, y, *, z): pass
def e(x=1, /, y=2, *, z): pass
def f(*, a, b=1): pass
def g(*args: int, **kw: str) -> None: pass
def h(a: "str" = "x", *b: *Ts): pass
def i(a,): pass
def j(*a,): pass
def k(**k,): pass
async def l(x) -> list[int]: return [x]
class E(): pass
class F(object,): pass
