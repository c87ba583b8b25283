type X = int
type Y[T] = list[T]
type Z[*Ts, **P] = tuple[*Ts]
