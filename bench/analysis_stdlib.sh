#!/usr/bin/env bash
# Whole analysis of the local CPython standard library (or of the folder given as the last
# argument) on one and on two worker threads, each in its own process: files, MB, wall time,
# process CPU time and peak memory. With --check, also checks that a repeated run and a
# one-worker run give the same findings. Release build in build/bench.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build/bench"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESTIGO_BUILD_TESTS=OFF \
    -DVESTIGO_BUILD_BENCH=ON >&2
fi
cmake --build "$build" --target analysis_stdlib_bench >&2
check=no
if [ "${1:-}" = "--check" ]; then
  check=yes
  shift
fi
if [ $# -gt 0 ]; then
  export VESTIGO_BENCH_CORPUS="$1"
fi
bench="$build/bench/analysis_stdlib_bench"
for threads in 1 2; do
  "$bench" --benchmark_filter="Analysis/$threads/" --benchmark_counters_tabular=true
done
if [ "$check" = yes ]; then
  "$bench" --benchmark_filter=Repeatable
fi
