#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, in build-fuzz/) and runs each for SECONDS, at most four at a
# time, over its seed corpus fuzz/corpus/<name>/ (never written). New inputs go to fuzz/out/<name>/,
# a finding to fuzz/out/<name>-crash-*/-timeout-*/-leak-*, the run's output to fuzz/out/<name>.log.
#   scripts/fuzz.sh SECONDS [TARGET...]     e.g. scripts/fuzz.sh 600 connection text_codec
# Targets are named without "_fuzz". Environment: QX_FUZZ_JOBS (default 4) runs at once,
# QX_FUZZ_BUILD_JOBS (default 4) build jobs. Ends with a table: CPU seconds, executions, executions
# per second and the finding, if any, of each target; exits 1 when a target found something.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
seconds="$1"
shift
jobs_max="${QX_FUZZ_JOBS:-4}"
build_jobs="${QX_FUZZ_BUILD_JOBS:-4}"

bash scripts/setup.sh
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do
    n="$(basename "$f" .cpp)"
    targets+=("${n%_fuzz}")
  done
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_BUILD_FUZZ=ON \
  -DQX_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$build_jobs" --target "${targets[@]/%/_fuzz}"

mkdir -p fuzz/out
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_one() {
  local name="$1" out="fuzz/out/$1"
  local -a args=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1
                 -artifact_prefix="fuzz/out/$name-")
  [ -f "fuzz/$name.dict" ] && args+=(-dict="fuzz/$name.dict")
  mkdir -p "$out"
  # CPU time of the whole process (the connection target runs several threads).
  /usr/bin/time -f "cpu_seconds: %U %S" -o "fuzz/out/$name.cpu" \
    "build-fuzz/fuzz/${name}_fuzz" "${args[@]}" "$out" "fuzz/corpus/$name" >"fuzz/out/$name.log" 2>&1
}

declare -A status
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  echo "fuzzing $name for $seconds s"
  run_one "$name" &
  status[$name]=$!
done
failed=0
for name in "${targets[@]}"; do
  wait "${status[$name]}" || true
done

printf '%-20s %10s %12s %8s  %s\n' target cpu_s execs exec/s finding
for name in "${targets[@]}"; do
  log="fuzz/out/$name.log"
  cpu="$(awk '/^cpu_seconds:/ {printf "%.0f", $2 + $3}' "fuzz/out/$name.cpu" 2>/dev/null || true)"
  execs="$(awk '/stat::number_of_executed_units:/ {print $2}' "$log" | tail -1)"
  rate="$(awk '/stat::average_exec_per_sec:/ {print $2}' "$log" | tail -1)"
  finding="$(grep -m1 -oE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)[^(]*|SUMMARY: UndefinedBehaviorSanitizer.*|^connection_fuzz: .*' "$log" || true)"
  [ -n "$finding" ] && failed=1
  printf '%-20s %10s %12s %8s  %s\n' "$name" "${cpu:-?}" "${execs:-?}" "${rate:-?}" "${finding:-none}"
done
exit "$failed"
