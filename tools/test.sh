#!/usr/bin/env bash
# Installs what is missing, builds Pelorand with warnings as errors, and runs every test:
# the main build's CTest suites, then each further stage in tools/test.d (sanitizers, fuzzing, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
jobs=$(nproc)

# Each stage's wall time, and the processor time (user and system) of all it ran, follow its name
# when it is done.
ticks=$(getconf CLK_TCK)
cpu_seconds() { awk -v ticks="$ticks" '{ printf "%d", ($16 + $17) / ticks }' "/proc/$$/stat"; }
started=$SECONDS
cpu_started=$(cpu_seconds)
stage_done() {
  local cpu
  cpu=$(cpu_seconds)
  echo "== $1 ($((SECONDS - started)) s, CPU $((cpu - cpu_started)) s)"
  started=$SECONDS
  cpu_started=$cpu
}

# Before the long builds, so that a file left unformatted fails in seconds.
echo "== format"
bash tools/check-format.sh
stage_done format

echo "== build and test"
cmake -S . -B build $(bash tools/generator.sh build) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DPELORAND_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
stage_done build
(cd build && ctest --output-on-failure -j"$jobs")
stage_done ctest

for stage in tools/test.d/*.sh; do
  [ -e "$stage" ] || continue
  echo "== $(basename "$stage" .sh)"
  bash "$stage"
  stage_done "$(basename "$stage" .sh)"
done
echo "== all tests passed"
