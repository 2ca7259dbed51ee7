#!/usr/bin/env bash
# Takes the README's screenshots (docs/screenshot.png, docs/pages.png and docs/monitoring.png, or
# the paths given): the real window under Xvfb, driven by keys as a person would, Input > WAV file
# and then Start, with the sample test.wav as input, then View > Pages, then View > Monitoring
# layout with the dark palette. The program runs with settings and a data
# folder of its own (a first start, two aliases given), so the user's are neither read nor
# written. xdotool and ImageMagick, needed by this script alone, are installed here.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/screenshot.png}")
pages_out=$(realpath -m "${2:-docs/pages.png}")
monitoring_out=$(realpath -m "${3:-docs/monitoring.png}")
build=${PELORAND_BUILD:-build}
bash tools/deps.sh
missing=()
for p in xdotool imagemagick; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target pelorand >/dev/null
program=$(realpath "$build/app/pelorand")

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cp test.wav "$work/"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_CONFIG_HOME/Pelorand"
printf '[aliases]\n1234567=Station north\n273040=Office\n' >"$XDG_CONFIG_HOME/Pelorand/pelorand.conf"

# Xvfb picks a free display and writes its number to the file.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

(cd "$work" && exec "$program") 2>"$work/pelorand.err" &
pids=($! "${pids[@]}")
# The main window appears when the splash screen's timer has run out.
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Pelorand$' | head -n 1)
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+i
sleep 0.5
xdotool key w
sleep 0.3
xdotool key --clearmodifiers alt+s
# The whole file is decoded inside the press; give the window time to paint.
sleep 2
mkdir -p "$(dirname "$out")" "$(dirname "$pages_out")" "$(dirname "$monitoring_out")"
import -window "$window" "$out"
grep -q "RIC=" "$work/pelorand.log" || { echo "the run logged no page"; exit 1; }
# View > Pages.
xdotool key --clearmodifiers alt+v
sleep 0.5
xdotool key p
pages=$(timeout 30 xdotool search --sync --onlyvisible --name 'Pages$' | head -n 1)
sleep 1
import -window "$pages" "$pages_out"
# View > Monitoring layout and View > Dark palette > Dark, in the main window.
xdotool windowclose "$pages"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+v
sleep 0.5
xdotool key l
sleep 1
xdotool key --clearmodifiers alt+v
sleep 0.5
xdotool key k
sleep 0.3
xdotool key d
sleep 1.5
import -window "$window" "$monitoring_out"
echo "$out"
echo "$pages_out"
echo "$monitoring_out"
