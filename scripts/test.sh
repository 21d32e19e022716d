#!/usr/bin/env bash
# Builds the library and every test, then runs the suite with ctest.
#   scripts/test.sh                      plain build in build/
#   QX_SANITIZE=address,undefined scripts/test.sh   the same suite under sanitizers, in build-<name>/
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

san="${QX_SANITIZE:-}"
dir="build"
[ -n "$san" ] && dir="build-${san//,/-}"
jobs="$(nproc)"

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_SANITIZE="$san" -DQX_BUILD_TESTS=ON >/dev/null
cmake --build "$dir" -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:halt_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
