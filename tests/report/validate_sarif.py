"""Checks SARIF logs against the SARIF 2.1.0 JSON schema, formats included.

usage: validate_sarif.py SCHEMA LOG...
Prints one line per problem and exits 1 when any log is invalid, 2 when the format
checks for URIs are not available (a check that silently skips them proves nothing).
"""
import json
import sys

import jsonschema


def main(argv):
    schema_path, logs = argv[1], argv[2:]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    checker = jsonschema.Draft7Validator.FORMAT_CHECKER
    if "uri-reference" not in checker.checkers or "uri" not in checker.checkers:
        print("uri format checks unavailable (install rfc3987)")
        return 2
    validator = jsonschema.Draft7Validator(schema, format_checker=checker)
    bad = 0
    for path in logs:
        with open(path, encoding="utf-8") as f:
            log = json.load(f)
        for error in validator.iter_errors(log):
            bad += 1
            where = "/".join(str(p) for p in error.absolute_path)
            print(f"{path}: {where}: {error.message}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
