x = f"{"a" + f"{"b"}"}"
y = f"{'\n'.join(z)}"
