match command.split():
    case [action]:
        pass
    case [action, obj]:
        pass
    case ["go", direction] | ["move", direction]:
        pass
    case [first, *rest]:
        pass
    case [*_, last]:
        pass
    case Point(x=0, y=0):
        pass
    case Point(1, 2, z=3):
        pass
    case mod.Class():
        pass
    case {"x": 1, **rest}:
        pass
    case {1: a, -2: b, 1.5: c, 1+2j: d, a.b: e}:
        pass
    case -1 | 0 | 1.5 | -2j | 3 - 4j | "s" | b"b" | "a" "b":
        pass
    case None | True | False:
        pass
    case (a, b) as pair:
        pass
    case (x):
        pass
    case ():
        pass
    case []:
        pass
    case {}:
        pass
    case a.b.c:
        pass
    case _ if x > 1:
        pass
    case _:
        pass
match x, y:
    case 1, 2: pass
match *a, b:
    case [*_]: pass
match (x):
    case (1 | 2) as y if (z := y): pass
