#!/usr/bin/env bash
# Takes the README's screenshots of the web view (docs/web.png, docs/web-phone.png, or into the
# folder given): the browser test's own run in headless Chromium, the sample test.wav decoded
# while the page is open, saved by the test at its live list and at its search on a phone.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs}")
build=${PELORAND_BUILD:-build}
bash tools/deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target pelorand-cli >/dev/null
mkdir -p "$out"
timeout 120 python3 tests/web/browser_test.py "$(realpath "$build/cli/pelorand-cli")" \
  "$(realpath test.wav)" "$out"
echo "Saved $out/web.png and $out/web-phone.png"
