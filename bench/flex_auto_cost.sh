#!/usr/bin/env bash
# What FLEX beside POCSAG costs: pelorand-cli on one long POCSAG transmission made by our encoder
# (MINUTES long, 30 by default; pages between stretches of receiver noise, 16-bit WAV at 22050
# samples/s), as --enhanced (POCSAG at its three rates), --protocol auto (the same and FLEX side by
# side) and --protocol flex alone. Every round runs each job once, one after the other; RUNS rounds
# (5 by default); the median CPU time (user + system) of each, and auto's cost over POCSAG alone
# (goal: at most 2). BUILD names the build folder (build by default). Not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${MINUTES:-30}
runs=${RUNS:-5}
build=${BUILD:-build}
work="$build/flex-auto-cost"
cli="$PWD/$build/cli/pelorand-cli"
nice cmake --build "$build" -j2 --target pelorand-cli make_long_transmission >/dev/null
if [ ! -s "$work/long16.wav" ] || [ "$(cat "$work/minutes" 2>/dev/null)" != "$minutes" ]; then
  mkdir -p "$work"
  "$build/bench/make_long_transmission" "$work" "$minutes" >/dev/null
  echo "$minutes" >"$work/minutes"
fi

declare -A times
jobs=(enhanced auto flex)
declare -A args=([enhanced]="--enhanced" [auto]="--protocol auto" [flex]="--protocol flex")
for ((round = 0; round < runs; round++)); do
  for job in "${jobs[@]}"; do
    # shellcheck disable=SC2086 # the job's options are words
    seconds=$( { TIMEFORMAT='%U %S'; time "$cli" ${args[$job]} --json --no-log "$work/long16.wav" \
      >"$work/$job.json"; } 2>&1 | awk '{ print $1 + $2 }')
    times[$job]+="$seconds "
  done
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "pelorand-cli on $minutes minutes of POCSAG traffic, median CPU of $runs runs"
echo
echo "| job | CPU s | pages | over --enhanced |"
echo "|---|---|---|---|"
base=$(median "${times[enhanced]}")
for job in "${jobs[@]}"; do
  m=$(median "${times[$job]}")
  pages=$(wc -l <"$work/$job.json")
  echo "| ${args[$job]} | $m | $pages | $(awk -v a="$m" -v b="$base" 'BEGIN { printf "%.2f", a / b }') |"
done
