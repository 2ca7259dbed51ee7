#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Pelorand need (only the missing ones).
# Beyond the compilers and libraries, a minimal Debian lacks some tools the test stages call:
#   file             CPack's Debian package generator reads the programs' library needs with it
#   libasound2-data  /usr/share/alsa/alsa.conf, which the capture tests' ALSA file device includes
#   clang, libclang-rt-14-dev  the libFuzzer stage (and clang's sanitizer run-time libraries)
#   clang-format     tools/check-format.sh, the first stage of the tests
#   dpkg-dev         dpkg-shlibdeps, for the package's library dependencies
#   xvfb, xauth      tools/screenshot.sh
#   mosquitto        the MQTT tests start their own broker on 127.0.0.1 (mosquitto_passwd too)
#   openssl          the MQTT TLS tests make their CA and certificates with the openssl command
#   ca-certificates  the system's CA store, which mqtts:// trusts without --mqtt-cafile
#   mosquitto-clients mosquitto_sub, for the README's example of watching the pages
#   libre2-dev       --match and the pages filter: regular expressions matched in linear time
#   libfftw3-dev     the radio's channeliser (fast convolution with FFTW)
#   libcpp-httplib-dev the web view's HTTP server (--serve), with TLS through OpenSSL (libssl-dev)
#   chromium         the web view's tests load the page in headless Chromium; tools/web-screenshot.sh
#   librtlsdr-dev    the radio's local dongle (--rtlsdr)
#   libcurl4-openssl-dev  alert rules' webhooks: HTTP POST with time limits
#   ninja-build, mold  the test builds: Ninja keeps both cores busy, mold links the test programs fast
set -euo pipefail
packages=(cmake make ninja-build mold g++ clang libclang-rt-14-dev clang-format pkg-config
          libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
          qt6-base-dev portaudio19-dev libasound2-dev libasound2-data
          libsndfile1-dev libsqlite3-dev libmosquitto-dev libre2-dev libfftw3-dev librtlsdr-dev libcurl4-openssl-dev mosquitto mosquitto-clients
          libcpp-httplib-dev libssl-dev chromium
          openssl ca-certificates xvfb xauth dpkg-dev file)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
