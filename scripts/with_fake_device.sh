#!/usr/bin/env bash
# Starts the fake device (build/tests/qx_fake_device, built beforehand) on loopback, runs
#   PROGRAM 127.0.0.1 <port> [ARGS...]
# against it, prints the fake device's log and exits with the program's status.
#   scripts/with_fake_device.sh PROGRAM [ARGS...]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [ARGS...]" >&2; exit 2; }
program="$1"
shift
device_bin="$(dirname "$0")/../build/tests/qx_fake_device"

log="$(mktemp)"
"$device_bin" --seconds 120 >"$log" 2>&1 &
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
"$program" 127.0.0.1 "$port" "$@" || status=$?
kill "$device" 2>/dev/null || true
wait "$device" 2>/dev/null || true
echo "--- fake device ---"
cat "$log"
exit "$status"
