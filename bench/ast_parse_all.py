#!/usr/bin/env python3
"""Parses every .py file below a folder with CPython's ast.parse in one process (the
reference cost of parsing the same tree). Files that do not decode or parse are counted."""
import ast
import os
import sys

parsed = failed = 0
for folder, dirs, files in os.walk(sys.argv[1]):
    for name in files:
        if not name.endswith(".py"):
            continue
        try:
            with open(os.path.join(folder, name), "rb") as f:
                ast.parse(f.read())
            parsed += 1
        except (SyntaxError, ValueError, RecursionError, MemoryError, OSError):
            failed += 1
print(f"{parsed} parsed, {failed} failed", file=sys.stderr)
