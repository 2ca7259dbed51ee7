#!/usr/bin/env bash
# Prints the CMake generator option for a new build directory: Ninja when installed, as it keeps
# every core busy across targets. A directory already configured keeps its generator (CMake
# refuses to change it), so nothing is printed for it.
#   cmake -S . -B DIR $(bash tools/generator.sh DIR) ...
set -euo pipefail
if [ ! -e "$1/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  echo "-G Ninja"
fi
