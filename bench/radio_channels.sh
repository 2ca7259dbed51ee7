#!/usr/bin/env bash
# Channels per core with the real program: pelorand-cli decodes the benchmark capture (2.4 MS/s
# cu8, every 25 kHz channel watched with --channels all) with 4 and with every channel carrying
# pages, and this prints CPU seconds per second of IQ, peak memory and the pages found.
#   bench/radio_channels.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${2:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-10s %10s %10s %12s %14s\n' carrying "cpu s/s" "x realtime" "peak MB" "pages found"
for carrying in 4 96; do
  "$build/bench/make_iq_capture" "$work/capture.cu8" "$carrying" "$seconds" > "$work/expected.txt"
  /usr/bin/time -f '%U %S %M' -o "$work/time.txt" \
    "$build/cli/pelorand-cli" --iq "$work/capture.cu8" --sample-rate 2.4M --center 466M \
    --channels all --raster 25k --json --no-log > "$work/pages.json"
  python3 - "$work" "$carrying" "$seconds" <<'PY'
import json, sys
work, carrying, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
user, system, rss_kb = open(f"{work}/time.txt").read().split()
cpu = (float(user) + float(system)) / seconds
expected = set()
for line in open(f"{work}/expected.txt"):
    freq, ric, text = line.rstrip("\n").split(" ", 2)
    expected.add((int(freq), int(ric), text))
found, wrong = set(), 0
for line in open(f"{work}/pages.json"):
    page = json.loads(line)
    key = (page.get("frequency", 0), page["ric"], page["text"])
    if key in expected and not page["uncorrectable"]:
        found.add(key)
    elif not page["uncorrectable"]:
        wrong += 1
print(f"{carrying:<10} {cpu:10.4f} {1 / cpu:10.1f} {int(rss_kb) / 1024:12.1f} "
      f"{len(found):6} of {len(expected)}" + (f" ({wrong} wrong shown clean)" if wrong else ""))
PY
done
