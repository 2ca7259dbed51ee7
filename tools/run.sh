#!/usr/bin/env bash
# Installs what is missing, builds Pelorand and runs it here, beside the sample recording
# test.wav: on a desktop the window (Input > WAV file, then Start decodes test.wav); without a
# display pelorand-cli decodes test.wav at once. Either way pelorand.log is written here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build $(bash tools/generator.sh build) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  cmake --build build -j"$(nproc)" --target pelorand
  exec ./build/app/pelorand
fi
cmake --build build -j"$(nproc)" --target pelorand-cli
./build/cli/pelorand-cli
