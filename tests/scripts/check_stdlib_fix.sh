#!/usr/bin/env bash
# Runs `fix --yes` on a copy of the local CPython standard library and checks, with
# CPython's own parser, that every file it changed means what it meant before less the
# definitions it reports removed: the new syntax tree must equal the old one with exactly
# those definitions taken out of their statement lists and `pass` put into lists left empty.
#   check_stdlib_fix.sh VESTIGO_BINARY
set -euo pipefail
bin=$1
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
stdlib=$(python3 -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])')
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The Python files only, without the third-party packages and caches below the folder.
python3 - "$stdlib" "$out/tree" <<'PY'
import os, shutil, sys
source, target = sys.argv[1], sys.argv[2]
for folder, dirs, names in os.walk(source):
    dirs[:] = [d for d in dirs if d not in ("site-packages", "__pycache__")]
    for name in names:
        if name.endswith(".py"):
            path = os.path.join(folder, name)
            copy = os.path.join(target, os.path.relpath(path, source))
            os.makedirs(os.path.dirname(copy), exist_ok=True)
            shutil.copyfile(path, copy)
PY
"$bin" fix --dry-run --format json "$out/tree" >"$out/removed.json"
"$bin" fix --yes "$out/tree" >/dev/null 2>"$out/fix.err" || { cat "$out/fix.err" >&2; exit 1; }
# The copy's paths are the standard library's, which still holds the texts fix was given.
python3 "$top/tests/scripts/fix_keeps_meaning.py" "$stdlib" "$out/tree" "$out/removed.json" || { cat "$out/fix.err" >&2; exit 1; }
