#!/usr/bin/env bash
# Runs `find` on the local CPython standard library in the JSON and SARIF formats and checks
# that a standard JSON parser reads the JSON report and that the SARIF log validates
# against the SARIF 2.1.0 schema.
#   check_stdlib_reports.sh VESTIGO_BINARY
set -euo pipefail
bin=$1
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
stdlib=$(python3 -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])')
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

if ! "$bin" find "$stdlib" --format json >"$out/report.json" 2>"$out/json.err"; then
  cat "$out/json.err" >&2
  # A build whose find is not wired to the analysis yet has nothing to check.
  grep -q "is not available in this build" "$out/json.err" && exit 77
  exit 1
fi
python3 -m json.tool "$out/report.json" >/dev/null
python3 - "$out/report.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
stats = doc["stats"]
assert stats["dead"] == len(doc["findings"]), "dead count differs from the findings listed"
print(f"json: {stats['files']} files, {stats['definitions']} definitions, "
      f"{stats['dead']} findings, {stats['parse_errors']} parse errors")
PY

"$bin" find "$stdlib" --format sarif >"$out/report.sarif" 2>"$out/sarif.err"
/usr/bin/python3 "$top/tests/report/validate_sarif.py" "$top/tests/data/sarif-schema-2.1.0.json" "$out/report.sarif"
echo "sarif: valid"
