#!/usr/bin/env bash
# One recording met at every phase of the bit clock: pelorand-cli --enhanced and multimon-ng decode
# the same samples started 0, 1, ... STARTS-1 samples later (STARTS: a bit's worth and one more by
# default). Prints the pages each program found at each start (RIC/function, "!" for a page
# pelorand marks), then how often each set of pages came. A page that comes at some starts only is
# read from noise, not sent. Not part of the test command.
# Usage: bash bench/phase_sweep.sh FILE.wav BAUD [STARTS]   (a mono 16-bit WAV file)
set -euo pipefail
cd "$(dirname "$0")/.."
file=$1
baud=$2
build=${PELORAND_BUILD:-build}
cli="$build/cli/pelorand-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! command -v multimon-ng >/dev/null; then
  echo "multimon-ng is not installed: its column stays empty" >&2
fi
cmake --build "$build" -j2 --target pelorand-cli >/dev/null
# The samples as raw 16-bit little-endian, and their rate.
rate=$(python3 - "$file" "$work/all.raw" <<'EOF'
import sys, wave
with wave.open(sys.argv[1]) as w:
    if w.getnchannels() != 1 or w.getsampwidth() != 2:
        sys.exit("phase_sweep: a mono 16-bit WAV file is needed")
    open(sys.argv[2], "wb").write(w.readframes(w.getnframes()))
    print(w.getframerate())
EOF
)
starts=${3:-$(( rate / baud + 2 ))}

pelorand_pages() {
  "$cli" --enhanced --no-log --json --rate "$rate" --format s16le - <"$1" |
    python3 -c 'import sys, json
print(" ".join("%d/f%d%s" % (p["ric"], p["function"], "!" if p["uncorrectable"] else "")
               for p in map(json.loads, sys.stdin)) or "-")'
}

multimon_pages() {
  command -v multimon-ng >/dev/null || { echo "?"; return; }
  [ "$rate" = 22050 ] || { echo "? (needs 22050/s)"; return; }
  local pages
  pages=$(multimon-ng -q -t raw -a "POCSAG$baud" "$1" 2>/dev/null |
    sed -n 's/.*Address: *\([0-9]*\) *Function: *\([0-9]\).*/\1\/f\2/p' | tr '\n' ' ' | sed 's/ $//')
  echo "${pages:--}"
}

printf "%-6s | %-40s | %s\n" start "pelorand-cli --enhanced" "multimon-ng -a POCSAG$baud"
for ((k = 0; k < starts; ++k)); do
  tail -c +$((1 + 2 * k)) "$work/all.raw" >"$work/start.raw"
  p=$(pelorand_pages "$work/start.raw")
  m=$(multimon_pages "$work/start.raw")
  printf "%-6s | %-40s | %s\n" "$k" "$p" "$m"
  echo "$p" >>"$work/pelorand"
  echo "$m" >>"$work/multimon"
done
echo
echo "starts giving each set of pages:"
for who in pelorand multimon; do
  sort "$work/$who" | uniq -c | sed "s/^/  $who: /"
done
