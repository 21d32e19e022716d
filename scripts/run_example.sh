#!/usr/bin/env bash
# The main job: builds the library, the example host and the fake device, starts the fake device on
# loopback and runs the example host against it: login, the events it receives, logout, clean-up.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_BUILD_TESTS=ON >/dev/null
cmake --build build -j "$(nproc)" --target qx_example_host qx_fake_device
exec bash scripts/with_fake_device.sh ./build/examples/qxnetsdk-example-host "$@"
