#!/usr/bin/env bash
# Before/after check for restructurings: runs two pelorand-cli builds over every recording in
# tests/data/recordings (and test.wav, raw input, broken inputs) with each option set below, and
# compares stdout, stderr, the exit status, the log and the archive's listing byte for byte. The
# clock is frozen (faketime) so that both builds stamp the same times.
#   bash tools/differential.sh OLD_CLI NEW_CLI
# Needs faketime (apt-get install faketime). Prints one line per difference and a summary;
# exits 1 when anything differs.
set -uo pipefail
cd "$(dirname "$0")/.."
old=$(realpath "$1")
new=$(realpath "$2")
command -v faketime >/dev/null || { echo "differential.sh needs faketime (apt-get install faketime)"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs=(test.wav)
while IFS= read -r file; do inputs+=("$file"); done < <(find tests/data/recordings -name '*.wav' -o -name '*.flac' | sort)
printf 'not a wave file\n' >"$work/text.wav"
head -c 3000 test.wav >"$work/cut.wav"
inputs+=("$work/text.wav" "$work/cut.wav" "$work/missing.wav")

option_sets=(
  "" "--trace" "--no-numeric" "--no-alpha" "--correct" "--robust" "--correct --robust"
  "--baud 1200" "--baud 2400" "--baud auto" "--enhanced" "--enhanced --trace"
  "--enhanced --baud 512" "--enhanced --json" "--json" "--enhanced --no-alpha"
)

runs=0
differences=0
# run NAME STDIN ARGS...: both builds in their own folder, then every output compared.
run() {
  local name=$1 stdin=$2
  shift 2
  local build
  for build in old new; do
    local dir="$work/$build"
    rm -rf "$dir" && mkdir -p "$dir"
    local binary=$old
    [ "$build" = new ] && binary=$new
    (cd "$dir" && FAKETIME_DONT_FAKE_MONOTONIC=1 timeout 300 faketime -f '2026-12-16 12:00:00 x0' \
       "$binary" "$@" <"$stdin" >stdout 2>stderr; echo $? >status)
    if [ -e "$dir/archive.sqlite" ]; then
      (cd "$dir" && FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f '2026-12-16 12:00:00 x0' \
         "$binary" --archive archive.sqlite --list --json >listing 2>&1)
      rm -f "$dir"/archive.sqlite*
    fi
  done
  runs=$((runs + 1))
  local file
  for file in stdout stderr status pelorand.log listing; do
    if ! cmp -s "$work/old/$file" "$work/new/$file"; then
      if [ -e "$work/old/$file" ] || [ -e "$work/new/$file" ]; then
        echo "DIFFERS: $file of $name: $*"
        differences=$((differences + 1))
      fi
    fi
  done
}

for input in "${inputs[@]}"; do
  path=$input
  [ -e "$input" ] || [ "$input" = "$work/missing.wav" ] || continue
  case $path in /*) ;; *) path="$PWD/$path" ;; esac
  for options in "${option_sets[@]}"; do
    # shellcheck disable=SC2086
    run "$(basename "$input")" /dev/null $options "$path"
  done
  run "$(basename "$input") archived" /dev/null --enhanced --archive archive.sqlite "$path"
done
# Raw samples on standard input, as unsigned bytes and as 16-bit samples.
tail -c +45 test.wav >"$work/test.u8"
for options in "" "--enhanced" "--enhanced --json" "--trace"; do
  # shellcheck disable=SC2086
  run "raw u8" "$work/test.u8" --rate 11025 $options -
done
run "raw s16le, odd length" "$work/test.u8" --rate 11025 --format s16le --enhanced -
run "log that cannot be created" /dev/null --log /nonexistent/folder/pelorand.log "$PWD/test.wav"
run "no log" /dev/null --no-log "$PWD/test.wav"
run "bad option" /dev/null --baud 300 "$PWD/test.wav"

echo "$runs runs, $differences differences"
[ "$differences" -eq 0 ]
