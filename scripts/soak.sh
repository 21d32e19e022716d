#!/usr/bin/env bash
# The soak (not part of CI): builds the library and the soak program in build/ and runs 200
# sessions against the fake device for 10 minutes with heartbeats, periodic requests and alarms.
# It prints the resident memory and the open descriptors after the first minute and at the end and
# exits non-zero when the memory grew by more than 5 %, the descriptor count changed, or a request
# or an alarm was lost.
#   scripts/soak.sh                       10 minutes, 200 sessions
#   QX_SOAK_SECONDS=120 QX_SOAK_SESSIONS=50 scripts/soak.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

dir="build"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_BUILD_TESTS=ON >/dev/null
cmake --build "$dir" -j "${QX_BUILD_JOBS:-4}" --target qx_soak

exec "$dir/tests/qx_soak" --seconds "${QX_SOAK_SECONDS:-600}" --sessions "${QX_SOAK_SESSIONS:-200}"
