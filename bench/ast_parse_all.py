#!/usr/bin/env python3
"""Parses .py files with CPython's ast.parse in one process (the reference cost of parsing
the same tree): every .py file below FOLDER, or the files named one per line in LIST.
Files that do not decode or parse are counted.

Usage: ast_parse_all.py FOLDER | --list LIST"""
import ast
import os
import sys


def paths():
    if len(sys.argv) == 3 and sys.argv[1] == "--list":
        with open(sys.argv[2], encoding="utf-8", errors="surrogateescape") as f:
            yield from (line.rstrip("\n") for line in f if line.strip())
        return
    for folder, dirs, files in os.walk(sys.argv[1]):
        yield from (os.path.join(folder, n) for n in files if n.endswith(".py"))


parsed = failed = 0
for path in paths():
    try:
        with open(path, "rb") as f:
            ast.parse(f.read())
        parsed += 1
    except (SyntaxError, ValueError, RecursionError, MemoryError, OSError):
        failed += 1
print(f"{parsed} parsed, {failed} failed", file=sys.stderr)
