#!/usr/bin/env bash
# The desktop program's tests under AddressSanitizer and UndefinedBehaviorSanitizer: the windows
# offscreen, file runs, sound-card runs through the scripted driver with lines and level crossing
# from the capture thread to the GUI thread, and Stop while buffers arrive. The build is the one
# the sanitizer stage (20) made; alone, this stage builds what it needs of it.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build-asan
bash tools/asan-build.sh app_test
# Leaks are looked for in our code; the font and display libraries keep caches for the life of
# the process, which LeakSanitizer would report at exit.
cat >"$build/lsan-app.supp" <<'SUPP'
leak:libfontconfig
leak:libQt6
SUPP
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1 ${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$(realpath "$build/lsan-app.supp") ${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1 ${UBSAN_OPTIONS:-}"
# One process runs every test of the program; a hang fails the stage instead of stalling it.
QT_QPA_PLATFORM=offscreen timeout --kill-after=10 900 "$build/tests/app/app_test"
