#!/usr/bin/env bash
# The main job: builds the library and runs the example host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target qx_example_host
./build/examples/qx_example_host "$@"
