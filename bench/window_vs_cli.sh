#!/bin/sh
# bench/window_vs_cli.sh BUILD FILE...: the window's time for a file run against pelorand-cli's
# on the same file, classic and enhanced, as a Markdown table. Each run has a fresh temporary home
# and working folder (the window Qt's offscreen platform); the best of three counts.
set -eu
build=$(readlink -f "$1")
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One timed run in a fresh folder: prints "SECONDS [PAGES]".
fresh() {
    rm -rf "$work/run" && mkdir -p "$work/run/home"
    (cd "$work/run" && HOME="$work/run/home" XDG_CONFIG_HOME="$work/run/home/.config" \
        XDG_DATA_HOME="$work/run/home/.local/share" QT_QPA_PLATFORM=offscreen "$@")
}
cli() {
    start=$(date +%s.%N)
    "$build/cli/pelorand-cli" "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end $start" | awk '{ printf "%.3f\n", $1 - $2 }'
}
best() {
    for _ in 1 2 3; do fresh "$@"; done | sort -n | head -n 1
}

echo "| file | decoder | pelorand-cli (s) | window (s) | window / cli | pages (window) |"
echo "|---|---|---|---|---|---|"
for file in "$@"; do
    path=$(readlink -f "$file")
    for mode in classic enhanced; do
        if [ "$mode" = enhanced ]; then
            c=$(best cli --enhanced "$path")
        else
            c=$(best cli "$path")
        fi
        w=$(best "$build/bench/window_file_bench" "$path" "$mode")
        echo "$(basename "$file") $mode $c $w" |
            awk '{ printf "| %s | %s | %.2f | %.2f | %.2f | %s |\n", $1, $2, $3, $4, $4 / $3, $5 }'
    done
done
