#!/usr/bin/env bash
# The one AddressSanitizer and UndefinedBehaviorSanitizer build (build-asan), window included,
# that both sanitizer stages of tools/test.d use; the second of them only builds what is missing.
#   bash tools/asan-build.sh [target...]   (no target: everything)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-asan
# Unoptimised with line tables only: it builds in a fraction of the time and the reports still
# name file and line. The benchmarks are not tests.
cmake -S . -B "$build" $(bash tools/generator.sh "$build") -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DPELORAND_WERROR=ON \
      -DPELORAND_SANITIZE=address,undefined -DPELORAND_BENCH=OFF -DPELORAND_GUI=ON >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
