#!/usr/bin/env bash
# Whole analysis of the local CPython standard library (or of the folder given as the last
# argument) on one and on two worker threads, each run in its own process, alternating, for
# several rounds (ROUNDS, default 7): files, MB, wall time, process CPU time and peak memory
# per run, then the medians and the speed-up of two workers over one. On a shared machine
# single runs drift; the medians of interleaved runs compare like with like. With --check,
# also checks that a repeated run and a one-worker run give the same findings. Release
# build in build/bench.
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
elif [ -z "${VESTIGO_BENCH_CORPUS:-}" ]; then
  VESTIGO_BENCH_CORPUS=$(python3 -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])')
  export VESTIGO_BENCH_CORPUS
fi
bench="$build/bench/analysis_stdlib_bench"
rounds=${ROUNDS:-7}
runs=$(mktemp)
trap 'rm -f "$runs" "$runs.json"' EXIT
for ((round = 1; round <= rounds; round++)); do
  for threads in 1 2; do
    # Into a file first: a reader started beside the run would take CPU from it.
    "$bench" --benchmark_filter="Analysis/$threads/" --benchmark_format=json >"$runs.json" 2>/dev/null
    python3 -c '
import json, sys
b = json.load(sys.stdin)["benchmarks"][0]
print(sys.argv[1], b["real_time"], b["cpu_time"], b["main_cpu_s"], b["peak_MiB"], b["files"], b["MB"],
      b["definitions"], b["dead"], b["parse_errors"])' "$threads" <"$runs.json" >>"$runs"
  done
done
python3 - "$runs" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
print(f"corpus: {int(float(rows[0][5]))} files, {float(rows[0][6]):.1f} MB, "
      f"{int(float(rows[0][7]))} definitions, {int(float(rows[0][8]))} findings, "
      f"{int(float(rows[0][9]))} parse errors; {len(rows) // 2} interleaved rounds")
print("workers | wall median s | CPU median s | main thread CPU s | peak MiB | walls")
med = {}
for w in ("1", "2"):
    mine = [r for r in rows if r[0] == w]
    col = lambda i: [float(r[i]) for r in mine]
    med[w] = statistics.median(col(1))
    print(f"{w} | {med[w]:.3f} | {statistics.median(col(2)):.3f} | {statistics.median(col(3)):.3f} | "
          f"{max(col(4)):.1f} | {' '.join(f'{x:.2f}' for x in col(1))}")
print(f"speed-up of two workers over one (ratio of medians): {med['1'] / med['2']:.2f}")
PY
if [ "$check" = yes ]; then
  "$bench" --benchmark_filter=Repeatable
fi
