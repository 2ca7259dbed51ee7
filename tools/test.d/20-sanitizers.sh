#!/usr/bin/env bash
# The whole test suite once more under AddressSanitizer and UndefinedBehaviorSanitizer: broken
# WAV files, raw input and every other test must run without a memory error, leak or undefined
# behaviour. The desktop program's tests run from the same build in their own stage (45).
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
build=build-asan
bash tools/asan-build.sh
echo "== built ($SECONDS s)"
# Full stacks at every allocation, so that the suppressions (leaks of the sound system's run-time
# loaded plugins) can see where an allocation came from.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0 ${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0 ${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1 ${UBSAN_OPTIONS:-}"
(cd "$build" && ctest --output-on-failure -j"$jobs" --label-exclude app)
