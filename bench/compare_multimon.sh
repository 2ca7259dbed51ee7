#!/usr/bin/env bash
# pelorand-cli against multimon-ng on the same bytes. One long transmission made by our encoder
# (pages between stretches of receiver noise, MINUTES long, 39 by default) as 22050 samples/s
# 16-bit little-endian raw samples on standard input for both programs, and the same samples as a
# 16-bit WAV file for pelorand-cli. Three pairs:
#   classic (no option)        against  multimon-ng -a POCSAG512
#   --enhanced --baud 512      against  multimon-ng -a POCSAG512
#   --enhanced                 against  multimon-ng -a POCSAG512 -a POCSAG1200 -a POCSAG2400
# and cat of the same bytes. Every round runs every job once, one after the other, so that the
# jobs of a pair share the machine's load; RUNS rounds (5 by default). Whole processes: median CPU
# time (user + system) of each job, the ratios, the pages each program found, and pelorand-cli's
# peak memory (max RSS, from one more run of each of its jobs under GNU time). Not part of the
# test command.
#
# multimon-ng takes a high level as a 0 bit, so the transmission is sent in that polarity;
# pelorand decodes either.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${MINUTES:-39}
runs=${RUNS:-5}
build=${BUILD:-build-bench}
work="$build/compare"

if ! command -v multimon-ng >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends multimon-ng >/dev/null
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELORAND_GUI=OFF "${launcher[@]}" >/dev/null
nice cmake --build "$build" -j2 --target pelorand-cli make_long_transmission >/dev/null
cli="$PWD/$build/cli/pelorand-cli"
if [ ! -s "$work/long16.wav" ] || [ "$(cat "$work/minutes" 2>/dev/null)" != "$minutes" ]; then
  "$build/bench/make_long_transmission" "$work" "$minutes" 1
  echo "$minutes" >"$work/minutes"
fi
raw="$work/long.raw"
wav="$work/long16.wav"
echo "transmission: $(wc -l <"$work/pages.txt") pages in $minutes minutes at 512 bit/s;" \
     "$(du -h "$raw" | cut -f1) raw (22050/s, s16le), $(du -h "$wav" | cut -f1) WAV of the same samples"

# measure IN OUT CMD...: runs CMD with IN on standard input and OUT as standard output (standard
# error discarded); prints its CPU time (user + system, seconds). Its max RSS would count the
# memory of the Python process it was forked from, hence peak_memory below.
measure() {
  python3 - "$@" <<'EOF'
import os, sys
stdin, stdout, cmd = sys.argv[1], sys.argv[2], sys.argv[3:]
pid = os.fork()
if pid == 0:
    os.dup2(os.open(stdin, os.O_RDONLY), 0)
    os.dup2(os.open(stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644), 1)
    os.dup2(os.open(os.devnull, os.O_WRONLY), 2)
    os.execvp(cmd[0], cmd)
_, status, usage = os.wait4(pid, 0)
if os.waitstatus_to_exitcode(status) != 0:
    sys.exit(f"{cmd[0]} failed with status {os.waitstatus_to_exitcode(status)}")
print(f"{usage.ru_utime + usage.ru_stime:.4f}")
EOF
}

# peak_memory JOB: the max RSS of one run of JOB in MB, as GNU time reports it.
peak_memory() {
  if [ ! -x /usr/bin/time ]; then
    echo "?"
    return
  fi
  # shellcheck disable=SC2086
  /usr/bin/time -f %M -o "$work/rss" ${command[$1]} <"${input[$1]}" >/dev/null 2>&1
  awk '{ printf "%.1f", $1 / 1024 }' "$work/rss"
}

# The jobs: name, standard input, then the command. Each keeps its last output in $work/NAME.out
# (pelorand-cli's log in $work/NAME.log).
declare -A input command
add() {
  local name=$1 in=$2
  shift 2
  input[$name]=$in
  command[$name]="$*"
}
p="$cli --log $work"
add classic_raw "$raw" "$p/classic_raw.log --format s16le --rate 22050 -"
add classic_wav /dev/null "$p/classic_wav.log $wav"
add enhanced512_raw "$raw" "$p/enhanced512_raw.log --enhanced --baud 512 --format s16le --rate 22050 -"
add enhanced512_wav /dev/null "$p/enhanced512_wav.log --enhanced --baud 512 $wav"
add enhanced_raw "$raw" "$p/enhanced_raw.log --enhanced --format s16le --rate 22050 -"
add enhanced_wav /dev/null "$p/enhanced_wav.log --enhanced $wav"
add multimon512 "$raw" "multimon-ng -q -c -a POCSAG512 -t raw -"
add multimon_all "$raw" "multimon-ng -q -c -a POCSAG512 -a POCSAG1200 -a POCSAG2400 -t raw -"
add cat_raw "$raw" "cat"
add cat_wav /dev/null "cat $wav"
jobs=(classic_raw classic_wav enhanced512_raw enhanced512_wav enhanced_raw enhanced_wav multimon512 multimon_all
      cat_raw cat_wav)

cat "$raw" "$wav" >/dev/null  # every run reads from the page cache
: >"$work/times"
for ((round = 1; round <= runs; round++)); do
  for job in "${jobs[@]}"; do
    out=/dev/null
    [[ $job == cat_* ]] || out="$work/$job.out"
    # shellcheck disable=SC2086
    echo "$job $(measure "${input[$job]}" "$out" ${command[$job]})" >>"$work/times"
  done
done

median() { awk -v job="$1" '$1 == job { t[++n] = $2 }
  END { for (i = 2; i <= n; i++) for (j = i; j > 1 && t[j - 1] > t[j]; j--) { x = t[j]; t[j] = t[j - 1]; t[j - 1] = x }
        printf "%.3f", (n % 2) ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2 }' "$work/times"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1fx", a / b }'; }

# Pages as "RIC|text", trailing blanks left out. multimon-ng also prints addresses without a
# message (lines without Numeric/Alpha) and marks padding characters as <NUL>.
pages_of_log() { tr -d '\r' <"$1" | sed -E 's/^[A-Za-z ]+  RIC=([0-9]+)  Data: (.*)$/\1|\2/; s/ +$//' | sort -u; }
pages_of_multimon() {
  grep -E '^POCSAG[0-9]+: Address: .*(Numeric: |Alpha:   )' "$1" |
    sed -E 's/^POCSAG[0-9]+: Address: *([0-9]+) +Function: [0-9] +(Numeric: |Alpha:   )(.*)$/\1|\3/; s/(<NUL>)+$//; s/ +$//' |
    sort -u
}
pages_of_log "$work/pages.txt" >"$work/sent.pages"
sent=$(wc -l <"$work/sent.pages")
# found FILE: pages sent that FILE holds, and pages in it that were not sent.
found() {
  echo "$(comm -12 "$work/sent.pages" "$1" | wc -l) + $(comm -13 "$work/sent.pages" "$1" | wc -l) other"
}
for job in classic_raw classic_wav enhanced512_raw enhanced512_wav enhanced_raw enhanced_wav; do
  pages_of_log "$work/$job.log" >"$work/$job.pages"
done
for job in multimon512 multimon_all; do pages_of_multimon "$work/$job.out" >"$work/$job.pages"; done

echo
echo "Median CPU time (user + system) of $runs rounds; pages found of $sent sent (+ pages not sent)."
echo
echo "| job | pelorand-cli | multimon-ng | multimon-ng / pelorand-cli | pelorand-cli / cat | pages pelorand-cli | pages multimon-ng | peak memory pelorand-cli |"
echo "|---|---|---|---|---|---|---|---|"
row() {
  local label=$1 job=$2 other=$3 cat=$4
  local mine theirs reading
  mine=$(median "$job")
  theirs=$(median "$other")
  reading=$(median "$cat")
  echo "| $label | $mine s | $theirs s | $(ratio "$theirs" "$mine") | $(ratio "$mine" "$reading") |" \
       "$(found "$work/$job.pages") | $(found "$work/$other.pages") | $(peak_memory "$job") MB |"
}
row "classic, raw on stdin vs \`-a POCSAG512\`" classic_raw multimon512 cat_raw
row "classic, 16-bit WAV vs \`-a POCSAG512\`" classic_wav multimon512 cat_wav
row "\`--enhanced --baud 512\`, raw vs \`-a POCSAG512\`" enhanced512_raw multimon512 cat_raw
row "\`--enhanced --baud 512\`, WAV vs \`-a POCSAG512\`" enhanced512_wav multimon512 cat_wav
row "\`--enhanced\`, raw vs the three POCSAG demodulators" enhanced_raw multimon_all cat_raw
row "\`--enhanced\`, WAV vs the three POCSAG demodulators" enhanced_wav multimon_all cat_wav
echo "| \`cat\` of the raw samples (stdin) | $(median cat_raw) s | | | | | | |"
echo "| \`cat\` of the WAV file | $(median cat_wav) s | | | | | | |"
# Flat memory: the same jobs on the first tenth of the samples.
head -c $(($(stat -c %s "$raw") / 20 * 2)) "$raw" >"$work/tenth.raw"
for job in classic_raw enhanced_raw; do
  input[${job}_tenth]="$work/tenth.raw"
  command[${job}_tenth]=${command[$job]}
  echo "peak memory of $job: $(peak_memory "${job}_tenth") MB on a tenth of the samples," \
       "$(peak_memory "$job") MB on all of them"
done
echo
echo "Goals: classic at least 10x multimon-ng -a POCSAG512 and at most 3x cat; --enhanced --baud 512"
echo "at least 3x; --enhanced at least 30x the three demodulators; peak memory under 20 MB."
