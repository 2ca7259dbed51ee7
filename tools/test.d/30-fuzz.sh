#!/usr/bin/env bash
# libFuzzer on the WAV file source, built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer: a bounded run from the committed seeds (fuzz/corpus/wave_file, one
# short page in every format the reader takes and a few broken files). Any crash, sanitizer
# report, leak or input slower than the timeout fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
build=build-fuzz
seconds=${PELORAND_FUZZ_SECONDS:-60}
# Warnings are errors in the main build (g++); clang's own extra warnings do not stop the fuzzing.
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DPELORAND_FUZZ=ON -DPELORAND_SANITIZE=address,undefined -DPELORAND_TESTS=OFF \
      -DPELORAND_BENCH=OFF -DPELORAND_GUI=OFF -DPELORAND_CAPTURE=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target wave_file_fuzzer
# New inputs go to the build's corpus; the committed seeds stay as they are.
corpus="$build/corpus/wave_file"
mkdir -p "$corpus"
log="$build/wave_file_fuzzer.log"
if ! "$build/fuzz/wave_file_fuzzer" -max_total_time="$seconds" -max_len=32768 -timeout=10 \
       -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/" \
       "$corpus" fuzz/corpus/wave_file >"$log" 2>&1; then
  tail -n 60 "$log"
  echo "the WAV reader's fuzzer found a failure; the input that caused it is in $build/"
  exit 1
fi
grep -E '^(Done|stat::(number_of_executed_units|average_exec_per_sec|new_units_added))' "$log"

# The archive reader and the listing on any bytes as an archive and its write-ahead log, from the
# committed seeds (fuzz/corpus/archive, written by pelorand-make-archive-seeds), for a few seconds.
cmake --build "$build" -j"$jobs" --target archive_reader_fuzzer
archive_seconds=${PELORAND_ARCHIVE_FUZZ_SECONDS:-15}
corpus="$build/corpus/archive"
mkdir -p "$corpus"
log="$build/archive_reader_fuzzer.log"
if ! "$build/fuzz/archive_reader_fuzzer" -max_total_time="$archive_seconds" -max_len=16384 \
       -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/archive-" \
       "$corpus" fuzz/corpus/archive >"$log" 2>&1; then
  tail -n 60 "$log"
  echo "the archive reader's fuzzer found a failure; the input that caused it is in $build/"
  exit 1
fi
grep -E '^(Done|stat::(number_of_executed_units|average_exec_per_sec|new_units_added))' "$log"
