#!/usr/bin/env bash
# A carrier that drops in the middle of a transmission: one mono 16-bit recording, cut every STEP
# samples between CUT_FROM and CUT_TO seconds and continued from the cut by receiver noise taken
# from the same recording (NOISE_FROM to NOISE_TO seconds), each decoded by
# pelorand-cli --enhanced --baud BAUD. Prints how the pages came out against those of the whole
# recording: whole (the same page), cut (its RIC, another text) and other (a RIC it does not
# have), each clean or marked. A cut or other page shown clean is a wrong page shown as clean and
# is listed. Not part of the test command.
# Usage: bash bench/carrier_drop.sh FILE.wav BAUD CUT_FROM CUT_TO NOISE_FROM NOISE_TO [STEP]
# e.g.   bash bench/carrier_drop.sh tests/data/recordings/real/pocsag1200_offair_s16_22050.wav 1200 1.575 2.003 0 0.48
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PELORAND_BUILD:-build}
cmake --build "$build" -j2 --target pelorand-cli >/dev/null
python3 - "$build/cli/pelorand-cli" "$@" <<'EOF'
import collections, json, struct, subprocess, sys, wave

cli, path, baud, cut_from, cut_to, noise_from, noise_to = sys.argv[1:8]
step = int(sys.argv[8]) if len(sys.argv) > 8 else 37
with wave.open(path) as w:
    if w.getnchannels() != 1 or w.getsampwidth() != 2:
        sys.exit("carrier_drop: a mono 16-bit WAV file is needed")
    rate = w.getframerate()
    frames = w.readframes(w.getnframes())
samples = struct.unpack("<%dh" % (len(frames) // 2), frames)
noise = samples[int(float(noise_from) * rate):int(float(noise_to) * rate)]

def decode(data):
    out = subprocess.run([cli, "--enhanced", "--baud", baud, "--no-log", "--json", "--rate", str(rate),
                          "--format", "s16le", "-"], input=struct.pack("<%dh" % len(data), *data),
                         capture_output=True, check=True).stdout.decode()
    return [json.loads(line) for line in out.splitlines()]

whole = {(p["ric"], p["function"]): p["text"] for p in decode(samples)}
print("whole recording: " + "; ".join("RIC %d function %d %r" % (r, f, t) for (r, f), t in whole.items()))
counts = collections.Counter()
wrong = []
cuts = range(int(float(cut_from) * rate), int(float(cut_to) * rate), step)
for cut in cuts:
    pages = decode(samples[:cut] + noise)
    for p in pages:
        key = (p["ric"], p["function"])
        kind = "other" if key not in whole else ("whole" if whole[key] == p["text"] else "cut")
        counts[(kind, "marked" if p["uncorrectable"] else "clean")] += 1
        if kind != "whole" and not p["uncorrectable"]:
            wrong.append("  cut at %.4f s: RIC %d function %d %r" % (cut / rate, p["ric"], p["function"], p["text"]))
    if not pages:
        counts[("none", "")] += 1
print("%d cuts, every %d samples from %s s to %s s, noise from %s s to %s s" %
      (len(cuts), step, cut_from, cut_to, noise_from, noise_to))
print("%-6s | %6s | %6s" % ("pages", "clean", "marked"))
for kind in ("whole", "cut", "other"):
    print("%-6s | %6d | %6d" % (kind, counts[(kind, "clean")], counts[(kind, "marked")]))
print("cuts without any page: %d" % counts[("none", "")])
if wrong:
    print("wrong pages shown clean:")
    print("\n".join(wrong))
EOF
