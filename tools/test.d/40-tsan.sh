#!/usr/bin/env bash
# ThreadSanitizer build of the capture tests: TAudioDev with the fake driver (Stop while a buffer
# is decoded, notifications from other threads) and the real PortAudio path through ALSA's file
# device, where the layer's read and notify threads meet the decoder and the main thread, and
# pelorand-cli --sound-card stopped by a signal.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
build=build-tsan-capture
targets=(sources/taudiodev_test sources/portaudio_capture_test sources/sound_card_full_samples_test
         cli/sound_card_test)
# Line tables only (-g1): reports still name file and line, and the build takes less time.
cmake -S . -B "$build" $(bash tools/generator.sh "$build") -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DPELORAND_WERROR=ON \
      -DPELORAND_SANITIZE=thread \
      -DPELORAND_GUI=OFF -DPELORAND_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]##*/}"
# Some kernels place mappings where TSan does not expect them; without address randomisation it works.
run=()
if ! "$build/tests/sources/taudiodev_test" --gtest_list_tests >/dev/null 2>&1; then
  run=(setarch "$(uname -m)" -R)
fi
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan.supp ${TSAN_OPTIONS:-}"
# Each program is bounded, so that a hang fails the stage instead of stalling it.
for test in "${targets[@]}"; do
  timeout --kill-after=10 600 "${run[@]}" "$build/tests/$test"
done
