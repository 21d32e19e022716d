#!/usr/bin/env bash
# Builds the benchmarks (release build in build-bench/), runs every one and prints one table of the
# figures and of each figure's ratio against its peer measured in the same run.
#   scripts/bench.sh            full run: repeated, medians reported
#   scripts/bench.sh --smoke    each benchmark runs briefly, once (CI: it must run, not be fast)
#   QX_BENCH_FILTER=regex scripts/bench.sh   only the benchmarks whose names match
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

smoke=0
[ "${1:-}" = "--smoke" ] && smoke=1
dir="build-bench"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQX_BUILD_TESTS=ON -DQX_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target qx_benches

out="$dir/results"
rm -rf "$out"
mkdir -p "$out"
args=(--benchmark_format=json)
if [ "$smoke" = 1 ]; then
  export QX_BENCH_SMOKE=1
  args+=(--benchmark_min_time=0.01 --benchmark_repetitions=1)
else
  args+=(--benchmark_repetitions="${QX_BENCH_REPETITIONS:-5}" --benchmark_report_aggregates_only=true)
fi
[ -n "${QX_BENCH_FILTER:-}" ] && args+=(--benchmark_filter="$QX_BENCH_FILTER")

# Sessions benchmarks open many sockets.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

# The programs of the benchmark sources there are now (not what an older build left behind).
for src in bench/*_bench.cpp; do
  name="$(basename "$src" .cpp)"
  prog="$dir/bench/$name"
  echo "== $name" >&2
  "$prog" "${args[@]}" --benchmark_out="$out/$name.json" --benchmark_out_format=json >/dev/null
done
python3 bench/table.py "$out"/*.json
