#!/usr/bin/env bash
# The noise ladder (bench/ladder.cpp): builds it and prints the table. Needs sox and multimon-ng.
# Usage: bash bench/ladder.sh [--quick] [--keep DIR] [--ladder-only | --rest-only] [--seeds N] [--top DB] [--enhanced-only]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PELORAND_BUILD:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target ladder >/dev/null
"$build/bench/ladder" "$@"
