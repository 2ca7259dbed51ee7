#!/usr/bin/env bash
# The radio's sensitivity ladder: for each carrier-to-noise ratio (dB in 25 kHz) one channel of
# IQ carrying PAGES pages (bench/radio_ladder.cpp makes it), decoded three ways:
#   radio        pelorand-cli --iq on the IQ (channeliser, discriminator, enhanced decoder)
#   audio        pelorand-cli --enhanced on that channel's discriminator audio (the very audio the
#                radio path's decoder reads, at 22050 samples/s 16-bit)
#   multimon-ng  multimon-ng -a POCSAG<rate> -i on the same audio (it takes a high level as 0)
# Each cell: pages right / pages sent, and pages shown clean but wrong after a '+'. Run by hand:
#   bench/radio_ladder.sh [BUILD]   (BITRATES="512 1200 2400" PAGES=40 RUNGS="-4 -2 0 2 4 6 8")
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
pages=${PAGES:-40}
rates=${BITRATES:-"512 1200 2400"}
rungs=${RUNGS:-"-4 -2 0 2 4 6 8"}
cli="$build/cli/pelorand-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Right and wrong-clean pages among the JSON records (pelorand) or multimon-ng's lines on stdin.
count() {
  python3 -c '
import json, re, sys
expected = {}
for line in open(sys.argv[1]):
    ric, text = line.rstrip("\n").split(" ", 1)
    expected[int(ric)] = text
right = wrong = 0
seen = set()
for line in sys.stdin:
    if sys.argv[2] == "json":
        r = json.loads(line)
        if r.get("uncorrectable"): continue
        ric, text = r["ric"], r["text"].rstrip()
    else:
        m = re.match(r"POCSAG\d+: Address: +(\d+) +Function: +\d+ +Alpha: +(.*)$", line.rstrip("\n"))
        if not m: continue
        ric, text = int(m.group(1)), re.sub(r"<[A-Z]+>", "", m.group(2)).rstrip()
    if expected.get(ric) == text:
        if ric not in seen: right += 1
        seen.add(ric)
    else:
        wrong += 1
print(f"{right}/{len(expected)}" + (f" +{wrong}" if wrong else ""))
' "$work/expected.txt" "$1"
}

printf '| bit/s | C/N (dB in 25 kHz) | radio (--iq) | audio (pelorand) | multimon-ng (same audio) |\n'
printf '|---|---|---|---|---|\n'
for rate in $rates; do
  # shellcheck disable=SC2086
  "$build/bench/radio_ladder" "$work" "$rate" "$pages" $rungs
  for cn in $rungs; do
    radio=$("$cli" --iq "$work/cn$cn.cu8" --sample-rate 240k --center 100M --channel 100.05M \
              --enhanced --baud "$rate" --json --no-log | count json)
    audio=$("$cli" - --rate 22050 --format s16le --enhanced --baud "$rate" --json --no-log \
              <"$work/cn$cn.s16" | count json)
    multimon=$(multimon-ng -q -t raw -i -a "POCSAG$rate" -f alpha "$work/cn$cn.s16" 2>/dev/null | count text)
    printf '| %s | %s | %s | %s | %s |\n' "$rate" "$cn" "$radio" "$audio" "$multimon"
  done
done
