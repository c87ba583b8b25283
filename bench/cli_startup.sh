#!/usr/bin/env bash
# Start-up cost of the executable: parsing the command line and printing fixed texts, with
# no analysis. Builds the Release binary first. Usage: bench/cli_startup.sh [hyperfine args]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build/release"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESTIGO_BUILD_TESTS=OFF >&2
fi
cmake --build "$build" --target vestigo >&2
bin="$build/src/vestigo"
exec hyperfine --warmup 20 -N "$@" \
  "$bin --version" \
  "$bin rules" \
  "$bin fix --help"
