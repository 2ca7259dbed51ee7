#!/usr/bin/env bash
# pelorand-cli against multimon-ng on one long transmission made by our encoder (pages between
# stretches of receiver noise, MINUTES long, 30 by default): whole processes, RUNS runs each
# (5 by default), median wall and CPU times, their ratios, and which pages each found. Reading the
# WAV file alone (cat) is timed beside them. Not part of the test command.
#
# multimon-ng reads 16-bit raw samples at 22050/s; pelorand-cli the 8-bit WAV at 11025/s that
# holds the same audio. multimon-ng takes a high level as a 0 bit, so the transmission is sent in
# that polarity; pelorand decodes either.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${MINUTES:-30}
runs=${RUNS:-5}
build=${BUILD:-build-bench}
work="$build/compare"

if ! command -v multimon-ng >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends multimon-ng >/dev/null
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELORAND_GUI=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target pelorand-cli make_long_transmission >/dev/null
cli="$PWD/$build/cli/pelorand-cli"
if [ ! -s "$work/long.wav" ] || [ "$(cat "$work/minutes" 2>/dev/null)" != "$minutes" ]; then
  "$build/bench/make_long_transmission" "$work" "$minutes" 1
  echo "$minutes" >"$work/minutes"
fi
echo "transmission: $(wc -l <"$work/pages.txt") pages in $minutes minutes;" \
     "$(du -h "$work/long.wav" | cut -f1) WAV, $(du -h "$work/long.raw" | cut -f1) raw"

# Runs a command `runs` times; prints the median wall time and the median CPU time (user + system)
# in seconds. The last run's output stays.
medians() {
  local times="$work/times" TIMEFORMAT='%R %U %S'
  : >"$times"
  for ((i = 0; i < runs; i++)); do
    { time "$@"; } 2>>"$times"
  done
  awk '{ wall[NR] = $1; cpu[NR] = $2 + $3 }
       function median(a, n,   i, j, t) {
         for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
         return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
       }
       END { printf "%.3f %.3f", median(wall, NR), median(cpu, NR) }' "$times"
}

run_pelorand() { (cd "$work" && "$cli" --log pelorand.log long.wav >/dev/null); }
run_multimon() { multimon-ng -q -c -a POCSAG512 -t raw "$work/long.raw" >"$work/multimon.txt" 2>/dev/null; }
run_cat() { cat "$work/long.wav" >/dev/null; }

run_cat  # every run reads from the page cache
read -r pelorand pelorand_cpu <<<"$(medians run_pelorand)"
read -r multimon multimon_cpu <<<"$(medians run_multimon)"
read -r reading reading_cpu <<<"$(medians run_cat)"

# Pages as "RIC|text", trailing blanks left out. multimon-ng also prints addresses without a
# message (lines without Numeric/Alpha) and marks padding characters as <NUL>.
sed -E 's/^[A-Za-z ]+  RIC=([0-9]+)  Data: (.*)$/\1|\2/; s/ +$//' "$work/pages.txt" | sort >"$work/sent.pages"
tr -d '\r' <"$work/pelorand.log" | sed -E 's/^[A-Za-z ]+  RIC=([0-9]+)  Data: (.*)$/\1|\2/; s/ +$//' |
  sort >"$work/pelorand.pages"
grep -E '^POCSAG512: Address: .*(Numeric: |Alpha:   )' "$work/multimon.txt" |
  sed -E 's/^POCSAG512: Address: *([0-9]+) +Function: [0-9] +(Numeric: |Alpha:   )(.*)$/\1|\3/; s/(<NUL>)+$//; s/ +$//' |
  sort >"$work/multimon.pages"
addresses=$(grep -cvE '(Numeric: |Alpha:   )' "$work/multimon.txt" || true)

found() { comm -12 "$work/sent.pages" "$1" | wc -l; }
others() { comm -13 "$work/sent.pages" "$1" | wc -l; }
sent=$(wc -l <"$work/sent.pages")
echo "pelorand-cli: $(found "$work/pelorand.pages") of $sent pages sent, $(others "$work/pelorand.pages") other pages"
echo "multimon-ng:  $(found "$work/multimon.pages") of $sent pages sent, $(others "$work/multimon.pages") other pages," \
     "$addresses addresses without a message"
cmp -s "$work/pelorand.pages" "$work/multimon.pages" && same=yes || same=no
echo "both found the same pages: $same"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
echo "median of $runs runs, wall (CPU): pelorand-cli ${pelorand} s (${pelorand_cpu} s)," \
     "multimon-ng ${multimon} s (${multimon_cpu} s), cat of the WAV ${reading} s (${reading_cpu} s)"
echo "multimon-ng / pelorand-cli: $(ratio "$multimon" "$pelorand")x wall, $(ratio "$multimon_cpu" "$pelorand_cpu")x CPU" \
     "(goal: at least 10x)"
echo "pelorand-cli / reading the file: $(ratio "$pelorand" "$reading")x wall"
