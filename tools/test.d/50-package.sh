#!/usr/bin/env bash
# The Debian package from the main build: it must hold both programs, the desktop entry and the
# icon, and depend on the Qt and PortAudio libraries the programs link.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build
rm -f "$build"/pelorand_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/pelorand_*.deb)
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/pelorand ./usr/bin/pelorand-cli ./usr/share/applications/pelorand.desktop \
            ./usr/share/icons/hicolor/scalable/apps/pelorand.svg; do
  grep -q " $file\$" <<<"$contents" || { echo "$deb lacks $file"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libportaudio2 qt6-qpa-plugins; do
  grep -q "$library" <<<"$depends" || { echo "$deb does not depend on $library: $depends"; exit 1; }
done
echo "$(basename "$deb"): $(wc -l <<<"$contents") entries"
