#!/usr/bin/env bash
# The enhanced decoder against multimon-ng on the same bytes: the long transmission that
# bench/make_long_transmission makes (MINUTES long, 39 by default), as 16-bit signed raw samples at
# 22050/s on standard input to both. Whole processes, RUNS paired runs (5 by default), median CPU
# time (user + system), the ratios and the pages each found. Not part of the test command.
#   pelorand-cli --enhanced --baud 512   against  multimon-ng -a POCSAG512
#   pelorand-cli --enhanced              against  multimon-ng -a POCSAG512 -a POCSAG1200 -a POCSAG2400
# BUILD names a Release tree (build-release by default); it is configured and built here.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${MINUTES:-39}
runs=${RUNS:-5}
build=${BUILD:-build-release}
work="$build/enhanced-speed"
mkdir -p "$work"

command -v multimon-ng >/dev/null || { echo "multimon-ng is not installed" >&2; exit 1; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELORAND_GUI=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
nice cmake --build "$build" -j2 --target pelorand-cli make_long_transmission >/dev/null
cli="$PWD/$build/cli/pelorand-cli"
if [ ! -s "$work/long.raw" ] || [ "$(cat "$work/minutes" 2>/dev/null)" != "$minutes" ]; then
  "$build/bench/make_long_transmission" "$work" "$minutes" 1 >/dev/null
  echo "$minutes" >"$work/minutes"
fi
raw="$work/long.raw"
echo "transmission: $(wc -l <"$work/pages.txt") pages in $minutes minutes, $(du -h "$raw" | cut -f1) of s16le at 22050/s"

# CPU seconds (user + system) of one whole process, its output to the file named first.
cpu() {
  local out=$1 TIMEFORMAT='%U %S' t
  shift
  t=$({ time "$@" <"$raw" >"$out" 2>/dev/null; } 2>&1)
  awk -v t="$t" 'BEGIN { split(t, a, " "); printf "%.3f", a[1] + a[2] }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Pages as "RIC|text" with trailing blanks (and multimon-ng's <NUL> padding) dropped.
sed -E 's/^[A-Za-z ]+  RIC=([0-9]+)  Data: (.*)$/\1|\2/; s/ +$//' "$work/pages.txt" | sort >"$work/sent.pages"
ours() { grep -E '^(Alphanummeric|Nummeric)  RIC=' "$1" | sed -E 's/^[A-Za-z ]+  RIC=([0-9]+)  Data: (.*)$/\1|\2/; s/ +$//' | sort; }
theirs() {
  grep -E '^POCSAG[0-9]+: Address: .*(Numeric: |Alpha:   )' "$1" |
    sed -E 's/^POCSAG[0-9]+: Address: *([0-9]+) +Function: [0-9] +(Numeric: |Alpha:   )(.*)$/\1|\3/; s/(<NUL>)+$//; s/ +$//' | sort
}
score() { echo "$(comm -12 "$work/sent.pages" "$1" | wc -l) sent, $(comm -13 "$work/sent.pages" "$1" | wc -l) other"; }

cat "$raw" >/dev/null  # every run reads from the page cache
printf '| job | pelorand-cli CPU | multimon-ng CPU | ratio | pages (pelorand / multimon-ng) |\n|---|---|---|---|---|\n'
job() {
  local name=$1 ours_args=$2 theirs_args=$3 p=() m=()
  for ((i = 0; i < runs; i++)); do
    # shellcheck disable=SC2086
    p+=("$(cpu "$work/pelorand.out" "$cli" --log "$work/pelorand.log" --rate 22050 --format s16le $ours_args -)")
    # shellcheck disable=SC2086
    m+=("$(cpu "$work/multimon.out" multimon-ng -q -c $theirs_args -t raw -)")
  done
  local pm mm
  pm=$(printf '%s\n' "${p[@]}" | median)
  mm=$(printf '%s\n' "${m[@]}" | median)
  tr -d "\r" <"$work/pelorand.log" | ours /dev/stdin >"$work/pelorand.pages"
  theirs "$work/multimon.out" >"$work/multimon.pages"
  printf '| %s | %.3f s | %.3f s | %.1fx | %s / %s |\n' "$name" "$pm" "$mm" "$(awk -v a="$mm" -v b="$pm" 'BEGIN { print a / b }')" \
    "$(score "$work/pelorand.pages")" "$(score "$work/multimon.pages")"
}
job "--enhanced --baud 512 vs -a POCSAG512" "--enhanced --baud 512" "-a POCSAG512"
job "--enhanced vs three POCSAG demodulators" "--enhanced" "-a POCSAG512 -a POCSAG1200 -a POCSAG2400"
c=()
for ((i = 0; i < runs; i++)); do
  c+=("$(TIMEFORMAT='%U %S'; t=$({ time cat "$raw" >/dev/null; } 2>&1); awk -v t="$t" 'BEGIN { split(t, a, " "); printf "%.3f", a[1] + a[2] }')")
done
echo "cat of the same bytes: $(printf '%s\n' "${c[@]}" | median) s CPU"
