#!/usr/bin/env bash
# libFuzzer on the WAV file source and on the checked decoders, built with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer: a bounded run of each from its committed seeds
# (fuzz/corpus/wave_file, one short page in every format the reader takes and a few broken files;
# fuzz/corpus/checked_decoder, that page's samples under a few option sets; fuzz/corpus/archive,
# archives and write-ahead logs). Any crash, sanitizer report, leak or input slower than the
# timeout fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
build=build-fuzz
seconds=${PELORAND_FUZZ_SECONDS:-60}
checked_seconds=${PELORAND_FUZZ_CHECKED_SECONDS:-30}
# Warnings are errors in the main build (g++); clang's own extra warnings do not stop the fuzzing.
# Line tables only (-g1): reports still name file and line, and the build takes less time.
cmake -S . -B "$build" $(bash tools/generator.sh "$build") -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
      -DPELORAND_FUZZ=ON -DPELORAND_SANITIZE=address,undefined -DPELORAND_TESTS=OFF \
      -DPELORAND_BENCH=OFF -DPELORAND_GUI=OFF -DPELORAND_CAPTURE=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target wave_file_fuzzer checked_decoder_fuzzer \
      archive_reader_fuzzer
echo "== built ($SECONDS s)"

# fuzz FUZZER SEEDS SECONDS MAX_LEN WHAT: runs fuzz/FUZZER from fuzz/corpus/SEEDS.
fuzz() {
  local fuzzer=$1 name=$2 time=$3 max_len=$4 what=$5
  # New inputs go to the build's corpus; the committed seeds stay as they are.
  local corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  local log="$build/$fuzzer.log"
  if ! "$build/fuzz/$fuzzer" -max_total_time="$time" -max_len="$max_len" -timeout=10 \
         -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/${name}-" \
         "$corpus" "fuzz/corpus/$name" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "the fuzzer of $what found a failure; the input that caused it is in $build/"
    exit 1
  fi
  echo "$what:"
  grep -E '^(Done|stat::(number_of_executed_units|average_exec_per_sec|new_units_added))' "$log"
}

fuzz wave_file_fuzzer wave_file "$seconds" 32768 "the WAV reader"
fuzz checked_decoder_fuzzer checked_decoder "$checked_seconds" 32768 "the checked decoders"
# Any bytes as an archive and its write-ahead log (seeds written by pelorand-make-archive-seeds).
fuzz archive_reader_fuzzer archive "${PELORAND_ARCHIVE_FUZZ_SECONDS:-15}" 16384 "the archive reader"
