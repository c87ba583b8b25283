#!/usr/bin/env bash
# Times `find` on the local CPython standard library in each report format (output to
# /dev/null), with the Release build. The difference between formats is the cost of the
# report writers; the rest is the analysis.
#   bench/find_formats.sh [ROOT] [hyperfine args]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build/release"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESTIGO_BUILD_TESTS=OFF >&2
fi
cmake --build "$build" --target vestigo >&2
bin="$build/src/vestigo"
root=${1:-$(python3 -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])')}
shift || true
exec hyperfine --warmup 1 --min-runs 5 -N "$@" \
  -n text "$bin find $root --format text" \
  -n json "$bin find $root --format json" \
  -n sarif "$bin find $root --format sarif"
