#!/usr/bin/env bash
# Times discovery alone next to `find ROOT -name '*.py'`, in the same hyperfine run, on a
# generated tree of 100,000 entries (with a large node_modules that no ignore file lists)
# and on the local CPython standard library. The bar is at most twice find's time.
#   bench/discover.sh [ENTRIES]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build/bench"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESTIGO_BUILD_BENCH=ON \
    -DVESTIGO_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target discover_bench >/dev/null
bench="$build/bench/discover_bench"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
python3 "$top/bench/make_tree.py" "$tree/project" "${1:-100000}"
stdlib=$(python3 -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])')

for root in "$tree/project" "$stdlib"; do
  echo "== $root: $("$bench" --count "$root" 2>/dev/null) Python files"
  hyperfine -N --warmup 3 --min-runs 10 \
    -n discover "$bench --count $root" \
    -n find "find $root -name *.py"
done
