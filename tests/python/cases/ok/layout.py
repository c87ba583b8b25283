# leading comment
x = 1  # trailing comment
y = (1 +
     2)
z = 1 + \
    2

@dec  # comment
def f():  # comment
    pass  # comment
    # comment after body

def g(): x = 1; y = 2;
if x: pass;
class C:

    def m(self):
        return 1



    # trailing
