x = 1
def f():
    return """a
b"""
if x:
    y = 2
