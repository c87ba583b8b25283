#!/usr/bin/env python3
"""Writes a synthetic project tree for timing discovery: a git work tree with Python
packages, tests, data files and a large node_modules folder that no ignore file lists.

usage: make_tree.py ROOT [ENTRIES]   (ENTRIES defaults to 100000; files and folders count)
"""
import os
import sys


def main() -> None:
    root = sys.argv[1]
    target = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
    made = 0

    def folder(path: str) -> None:
        nonlocal made
        os.makedirs(os.path.join(root, path), exist_ok=True)
        made += 1

    def file(path: str, text: str = "") -> None:
        nonlocal made
        with open(os.path.join(root, path), "w") as f:
            f.write(text)
        made += 1

    os.makedirs(root, exist_ok=True)
    folder(".git")
    file(".git/HEAD", "ref: refs/heads/main\n")
    file(".gitignore", "*.pyc\n__pycache__/\n*.log\n/dist/\n.venv/\n")
    # Roughly 60% of the entries live in node_modules, as in a web project with a Python
    # back end; the rest are packages and tests.
    modules = 0
    while made < target * 0.6:
        pkg = f"node_modules/dep{modules}"
        folder(pkg)
        folder(pkg + "/lib")
        file(pkg + "/package.json", "{}\n")
        for i in range(60):
            if made >= target * 0.6:
                break
            file(f"{pkg}/lib/m{i}.js", "module.exports = {};\n")
        modules += 1
    packages = 0
    while made < target:
        pkg = f"src/app{packages}"
        folder(pkg)
        file(pkg + "/__init__.py")
        folder(pkg + "/sub")
        for i in range(40):
            if made >= target:
                break
            file(f"{pkg}/mod{i}.py", "def f():\n    return 1\n")
            if i % 4 == 0 and made < target:
                file(f"{pkg}/data{i}.txt", "x\n")
            if i % 3 == 0 and made < target:
                file(f"{pkg}/sub/t{i}.py", "x = 1\n")
        packages += 1
    print(f"{made} entries in {root}")


if __name__ == "__main__":
    main()
