match = 1
case = 2
type = 3
_ = 4
match.attr = match(case)
print(match, case, type, _)
match[1] = 2
match -x:
    case 1: pass
type(x)
type.x = 1
def match(): pass
def case(type=None): pass
