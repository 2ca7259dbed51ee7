#!/usr/bin/env bash
# The desktop program's tests under AddressSanitizer and UndefinedBehaviorSanitizer: the windows
# offscreen, file runs, sound-card runs through the scripted driver with lines and level crossing
# from the capture thread to the GUI thread, and Stop while buffers arrive.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
build=build-asan-app
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DPELORAND_WERROR=ON \
      -DPELORAND_SANITIZE=address,undefined -DPELORAND_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target app_test
# Leaks are looked for in our code; the font and display libraries keep caches for the life of
# the process, which LeakSanitizer would report at exit.
cat >"$build/lsan.supp" <<'SUPP'
leak:libfontconfig
leak:libQt6
SUPP
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1 ${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$(realpath "$build/lsan.supp") ${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1 ${UBSAN_OPTIONS:-}"
QT_QPA_PLATFORM=offscreen "$build/tests/app/app_test"
