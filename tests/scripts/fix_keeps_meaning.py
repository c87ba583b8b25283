"""Checks that `fix` changed each file only by taking out the definitions it reports.

    fix_keeps_meaning.py BEFORE AFTER REMOVED_JSON

BEFORE and AFTER are the tree before and after `fix --yes`; REMOVED_JSON is the output of
`fix --dry-run --format json` on BEFORE. For every file that changed, CPython's syntax tree
of the new text must equal its tree of the old text with the removed definitions taken out
of their statement lists (matched by name and by the line of the definition or of one of
its decorators; an assignment whose value may have effects leaves its value as a
statement), the module-level imports it reports removed taken out of their import
statements (a statement left with no name goes), and `pass` put into any list left empty
but a module's. Positions are not
compared. A file that CPython could not parse before is not compared. Lists every file that
no longer parses or changed beyond its removed definitions, and exits 1 if there is one or
if no file was compared at all.
"""
import ast
import json
import os
import sys
import warnings

warnings.simplefilter("ignore")  # invalid escapes and the like in the old texts


def removed_keys(findings):
    return {(f["name"], f["range"]["start"]["line"] + 1) for f in findings}


def bound_names(statement):
    targets = statement.targets if isinstance(statement, ast.Assign) else [statement.target]
    return {node.id for target in targets for node in ast.walk(target) if isinstance(node, ast.Name)}


def is_removed(statement, keys):
    if isinstance(statement, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
        lines = {statement.lineno} | {d.lineno for d in statement.decorator_list}
        return any((statement.name, line) in keys for line in lines)
    if isinstance(statement, (ast.Assign, ast.AnnAssign, ast.AugAssign)):
        return any((name, statement.lineno) in keys for name in bound_names(statement))
    return False


EFFECTS = (ast.Call, ast.Await, ast.Yield, ast.YieldFrom, ast.Subscript, ast.Attribute, ast.NamedExpr)


def keeps_value(statement):
    """A removed assignment whose value may have effects leaves the value as a statement."""
    value = getattr(statement, "value", None)
    return value is not None and any(isinstance(n, EFFECTS) for n in ast.walk(value))


def take_out(node, keys):
    for field in ("body", "orelse", "finalbody"):
        statements = getattr(node, field, None)
        if isinstance(statements, list) and statements and isinstance(statements[0], ast.stmt):
            kept = []
            for s in statements:
                if not is_removed(s, keys):
                    kept.append(s)
                elif isinstance(s, (ast.Assign, ast.AnnAssign)) and keeps_value(s):
                    kept.append(ast.Expr(value=s.value))
            if not kept and not isinstance(node, ast.Module):
                kept = [ast.Pass()]
            setattr(node, field, kept)
    for child in ast.iter_child_nodes(node):
        take_out(child, keys)
    return node


def take_out_imports(module, names):
    """Module-level imports that fix reports removed: the names go from their statements,
    and a statement left with none goes whole."""
    kept = []
    for statement in module.body:
        if isinstance(statement, (ast.Import, ast.ImportFrom)) and not (
                isinstance(statement, ast.ImportFrom) and statement.module == "__future__"):
            statement.names = [alias for alias in statement.names
                               if (alias.asname or alias.name.split(".")[0]) not in names]
            if not statement.names:
                continue
        kept.append(statement)
    module.body = kept
    return module


def main():
    before_root, after_root, removed_json = sys.argv[1:4]
    with open(removed_json, encoding="utf-8") as f:
        document = json.load(f)
    removed = document["removed"]
    imports_by_path = {}
    for entry in document.get("removed_imports", []):
        imports_by_path.setdefault(entry["path"], set()).add(entry["name"])
    by_path = {}
    for finding in removed:
        by_path.setdefault(finding["path"], []).append(finding)
    same, differ, unreadable = 0, [], []
    for path, findings in sorted(by_path.items()):
        with open(os.path.join(before_root, path), "rb") as f:
            old = f.read()
        with open(os.path.join(after_root, path), "rb") as f:
            new = f.read()
        if old == new:
            continue  # skipped by fix
        try:
            expected = ast.dump(take_out_imports(take_out(ast.parse(old), removed_keys(findings)),
                                                 imports_by_path.get(path, set())))
        except SyntaxError:
            continue
        try:
            got = ast.dump(ast.parse(new))
        except SyntaxError as error:
            unreadable.append(f"{path}: {error}")
            continue
        if got == expected:
            same += 1
        else:
            differ.append(path)
    print(f"{len(removed)} definitions removed; {same} changed files mean what they meant less those")
    for line in unreadable:
        print("no longer parses:", line)
    for path in differ:
        print("changed beyond its removed definitions:", path)
    if unreadable or differ or same == 0:
        sys.exit(1)


if __name__ == "__main__":
    main()
