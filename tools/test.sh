#!/usr/bin/env bash
# Installs what is missing, builds Pelorand with warnings as errors, and runs every test:
# the main build's CTest suites, then each further stage in tools/test.d (sanitizers, fuzzing, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
jobs=$(nproc)

# Before the long builds, so that a file left unformatted fails in seconds.
echo "== format"
bash tools/check-format.sh

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORAND_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

for stage in tools/test.d/*.sh; do
  [ -e "$stage" ] || continue
  echo "== $(basename "$stage" .sh)"
  bash "$stage"
done
echo "== all tests passed"
