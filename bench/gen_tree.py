#!/usr/bin/env python3
"""Writes a deterministic tree of small Python modules that import and call each other.

Usage: gen_tree.py OUTDIR FILES

FILES counts every file written, the packages' __init__.py included, so that a tree of
50,000 files stays within the file limit of one run. Every module defines functions, a
decorated class with methods and two constants, calls into two other modules, and leaves
dead code behind (three of its eleven definitions), so a run has real work at every
stage: parsing, collection, cross-file liveness and findings.
"""
import os
import random
import sys

PER_PACKAGE = 100


def module_path(i):
    return f"pkg_{i // PER_PACKAGE:04d}", f"mod_{i % PER_PACKAGE:03d}"


def module_text(i, n, rng):
    pkg, mod = module_path(i)
    peers = [rng.randrange(n) for _ in range(2)]
    lines = ["import functools", ""]
    for p in peers:
        ppkg, pmod = module_path(p)
        lines.append(f"from {ppkg}.{pmod} import helper_{p}, Model{p}")
    lines += [
        "",
        f"LIMIT_{i} = {rng.randrange(1000)}",
        f"_UNUSED_{i} = {{'key': {i}}}",
        "",
        "",
        "def registered(func):",
        "    @functools.wraps(func)",
        "    def wrapper(*args, **kwargs):",
        "        return func(*args, **kwargs)",
        "    return wrapper",
        "",
        "",
        f"def helper_{i}(value: int) -> int:",
        f'    """Scale a value for module {i}."""',
        f"    total = value * {rng.randrange(2, 9)}",
        f"    for step in range({rng.randrange(2, 6)}):",
        "        total += step if step % 2 else -step",
        f"    return total + LIMIT_{i}",
        "",
        "",
        f"def _dead_{i}(items):",
        "    return [x for x in items if x is not None]",
        "",
        "",
        "@registered",
        f"class Model{i}:",
        "    def __init__(self, name):",
        "        self.name = name",
        "",
        "    @property",
        "    def label(self):",
        f'        return f"{{self.name}}-{i}"',
        "",
        f"    def unused_{i}(self):",
        "        return self.name.upper()",
        "",
        "",
        f"def run_{i}():",
    ]
    for p in peers:
        lines.append(f"    helper_{p}({rng.randrange(100)})")
        lines.append(f"    Model{p}('x').label")
    lines += [f"    return helper_{i}(1)", "", "", f"run_{i}()", ""]
    return "\n".join(lines)


def main():
    out, files = sys.argv[1], int(sys.argv[2])
    n = files
    while n > 0 and n + (n + PER_PACKAGE - 1) // PER_PACKAGE > files:
        n -= 1
    rng = random.Random(20261215)
    for pkg_index in range((n + PER_PACKAGE - 1) // PER_PACKAGE):
        d = os.path.join(out, f"pkg_{pkg_index:04d}")
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "__init__.py"), "w") as f:
            f.write("")
    for i in range(n):
        pkg, mod = module_path(i)
        with open(os.path.join(out, pkg, mod + ".py"), "w") as f:
            f.write(module_text(i, n, rng))


if __name__ == "__main__":
    main()
