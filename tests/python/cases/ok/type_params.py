def f[T](x: T) -> T: pass
class C[T: int, *Ts, **P]: pass
def g[T = int, *Ts = *tuple[int], **P = [int]](): pass
