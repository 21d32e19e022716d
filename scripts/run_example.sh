#!/usr/bin/env bash
# The main job: builds the library, the example host and the fake device, starts the fake device on
# loopback and runs the example host against it: login, the events it receives, logout, clean-up.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_BUILD_TESTS=ON >/dev/null
cmake --build build -j "$(nproc)" --target qx_example_host qx_fake_device

log="$(mktemp)"
./build/tests/qx_fake_device --seconds 120 >"$log" 2>&1 &
device=$!
cleanup() {
  kill "$device" 2>/dev/null || true
  wait "$device" 2>/dev/null || true
  rm -f "$log"
}
trap cleanup EXIT

port=""
for _ in $(seq 100); do
  port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$log")"
  [ -n "$port" ] && break
  kill -0 "$device" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "the fake device did not start:" >&2
  cat "$log" >&2
  exit 1
fi
echo "fake device listening on 127.0.0.1:$port"

status=0
./build/examples/qx_example_host 127.0.0.1 "$port" "$@" || status=$?
kill "$device" 2>/dev/null || true
wait "$device" 2>/dev/null || true
echo "--- fake device ---"
cat "$log"
exit "$status"
