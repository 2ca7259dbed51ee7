#!/usr/bin/env bash
# Installs what is missing, builds Pelorand and decodes the sample recording test.wav with
# pelorand-cli: its pages appear at once, and pelorand.log is written here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target pelorand-cli
./build/cli/pelorand-cli
