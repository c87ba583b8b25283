x = lambda *a: *a
