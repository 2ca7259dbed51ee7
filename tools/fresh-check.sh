#!/usr/bin/env bash
# Checks that the README's two commands work on a fresh minimal Debian 12: makes a bookworm root
# with debootstrap --variant=minbase from the mirror this machine's apt uses, clones this
# repository's committed HEAD into it (with a copy of ../shared beside the clone, when there is
# one) and runs `bash tools/run.sh` and then `bash tools/test.sh` there in a chroot, as root and
# without a display. Prints how long each command took. Needs root (it asks sudo otherwise) and
# installs debootstrap when it is missing. Not a stage of tools/test.sh: the full run takes long.
#
#   bash tools/fresh-check.sh [--run-only] [--keep]
#     --run-only  run only `bash tools/run.sh` (a quick check)
#     --keep      keep the root folder afterwards (it is removed by default)
#   PELORAND_FRESH_DIR     folder in which the work folder is made (default /var/tmp)
#   PELORAND_FRESH_MIRROR  Debian mirror to use instead of the one apt uses here
set -euo pipefail
me=fresh-check.sh
die() { echo "$me: $*" >&2; exit 1; }

run_only=0
keep=0
for arg in "$@"; do
  case $arg in
    --run-only) run_only=1 ;;
    --keep) keep=1 ;;
    -h|--help) sed -n '2,14s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "$me: unknown option $arg (see --help)" >&2; exit 2 ;;
  esac
done

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || die "needs root (debootstrap, chroot and mounts), and sudo is not installed"
  exec sudo PELORAND_FRESH_DIR="${PELORAND_FRESH_DIR:-}" PELORAND_FRESH_MIRROR="${PELORAND_FRESH_MIRROR:-}" \
       bash "$0" "$@"
fi

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel 2>/dev/null) || die "not inside a git clone of Pelorand"
name=$(basename "$repo")
parent=${PELORAND_FRESH_DIR:-/var/tmp}
[ -d "$parent" ] || die "work folder's parent $parent does not exist"

# The Debian mirror of this machine's apt: the first source whose suite is bookworm, else the first
# with a Debian release or suite name (so not the security archive nor another vendor's).
find_mirror() {
  local f suites found
  for suites in '^bookworm$' '^(bullseye|bookworm|trixie|forky|duke|sid|oldstable|stable|testing|unstable)$'; do
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      found=$(awk -v want="$suites" '
        $1 == "deb" {
          i = 2
          if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
          if ($(i + 1) ~ want) { print $i; exit }
        }' "$f")
      [ -z "$found" ] || { echo "$found"; return; }
    done
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      found=$(awk -v want="$suites" '
        BEGIN { RS = ""; FS = "\n" }
        {
          types = ""; uris = ""; suites = ""; enabled = "yes"
          for (l = 1; l <= NF; l++) {
            line = $l
            if (line ~ /^#/) continue
            split(line, kv, ":")
            key = tolower(kv[1]); value = substr(line, length(kv[1]) + 2)
            if (key == "types") types = value
            else if (key == "uris") uris = value
            else if (key == "suites") suites = value
            else if (key == "enabled") enabled = value
          }
          if (enabled ~ /no/ || types !~ /(^|[ \t])deb([ \t]|$)/) next
          n = split(suites, s, /[ \t]+/)
          for (k = 1; k <= n; k++) if (s[k] ~ want) { split(uris, u, /[ \t]+/); print (u[1] != "" ? u[1] : u[2]); exit }
        }' "$f")
      [ -z "$found" ] || { echo "$found"; return; }
    done
  done
}
mirror=${PELORAND_FRESH_MIRROR:-$(find_mirror)}
mirror=${mirror%/}
[ -n "$mirror" ] || die "found no Debian mirror in /etc/apt/sources.list{,.d}; set PELORAND_FRESH_MIRROR"

missing=()
command -v debootstrap >/dev/null || missing+=(debootstrap)
[ -e /usr/share/keyrings/debian-archive-keyring.gpg ] || missing+=(debian-archive-keyring)
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

work=$(mktemp -d "$parent/pelorand-fresh.XXXXXX")
root=$work/root
job=0

# Every exit path: the running step and every process inside the root are ended, everything
# mounted under the root (ours, or what debootstrap left) is unmounted, then the root is removed
# unless --keep asked otherwise; nothing is removed while a mount is left.
mounts_under_root() {
  local point
  while read -r _ _ _ _ point _; do
    point=$(printf '%b' "$point")
    if [[ $point == "$root" || $point == "$root"/* ]]; then echo "$point"; fi
  done </proc/self/mountinfo | sort -r
}
# What is still to end: the running step's process group and whatever runs inside the root.
processes_left() {
  local dir stat state pgrp link
  for dir in /proc/[0-9]*; do
    read -r stat 2>/dev/null <"$dir/stat" || continue
    read -r state _ pgrp _ <<<"${stat##*) }"
    [ "$state" != Z ] || continue
    link=$(readlink "$dir/root" 2>/dev/null) || continue
    if [[ $job != 0 && $pgrp == "$job" ]] || [[ $link == "$root" || $link == "$root"/* ]]; then
      echo "${dir#/proc/}"
    fi
  done
}
end_processes() {
  local tries signal left
  for tries in $(seq 20); do
    mapfile -t left < <(processes_left)
    ((${#left[@]})) || return 0
    signal=TERM
    [ "$tries" -lt 20 ] || signal=KILL
    kill -"$signal" "${left[@]}" 2>/dev/null || true
    sleep 0.5
  done
}
cleanup() {
  local status=$? point points
  trap - EXIT
  trap "" INT TERM HUP
  end_processes
  mapfile -t points < <(mounts_under_root)
  for point in "${points[@]}"; do
    umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true
  done
  if [ -n "$(mounts_under_root)" ]; then
    echo "$me: could not unmount everything under $root; left it in place: $(mounts_under_root | tr '\n' ' ')" >&2
    exit 1
  fi
  if ((keep)); then
    echo "The root is kept in $root"
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Runs one long step in its own process group, at low priority, so that a signal to this script
# is handled at once (the trap ends the group) rather than after the step.
step() {
  local status=0
  setsid nice -n 10 "$@" &
  job=$!
  wait "$job" || status=$?
  job=0
  return "$status"
}
elapsed() { local s=$(($(date +%s) - $1)); printf '%dm%02ds' $((s / 60)) $((s % 60)); }

echo "== debootstrap bookworm (minbase) from $mirror into $root"
start=$(date +%s)
step debootstrap --variant=minbase --include=git,ca-certificates bookworm "$root" "$mirror" \
     >"$work/debootstrap.log" 2>&1 || {
  tail -n 20 "$work/debootstrap.log" >&2
  die "debootstrap failed (its log: $work/debootstrap.log)"
}
echo "debootstrap: $(elapsed "$start")"
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# As in any chroot, packages start no services here.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

mkdir -p "$root/src"
git -c safe.directory="$repo" -c advice.detachedHead=false clone --quiet "$repo" "$root/src/$name"
echo "cloned the committed HEAD, $(git -C "$root/src/$name" log -1 --format='%h %s')"
if [ -d "$repo/../shared" ]; then
  cp -a "$repo/../shared" "$root/src/shared"
fi

# Mounted privately, so that nothing mounted or unmounted here reaches the host's own /dev.
mount -t proc proc "$root/proc"
mount -t sysfs -o ro sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount --make-private "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount --make-private "$root/dev/pts"
mkdir -p "$root/dev/shm"
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"

# As root on a fresh system: a clean environment, no display.
in_root() {
  local start status=0
  echo "== $1 in the fresh root"
  start=$(date +%s)
  step chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" \
       PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
       /bin/bash -c "cd /src/$name && $1" || status=$?
  echo "$1: $(elapsed "$start")"
  [ "$status" -eq 0 ] || die "\`$1\` failed in the fresh root (exit status $status)"
}
in_root "bash tools/run.sh"
((run_only)) || in_root "bash tools/test.sh"
echo "== the fresh root passed"
