#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A 1 GB video through `quillor-cli download`, against the curl command line
# doing the same fetches (watch page, information document, the stream into
# a file in the same folder) in the same run, from the loopback stand-in of
# the video service (tests/download/video_service_sim.py) as HTTP proxy.
#
#   bash bench/download.sh [BUILD_DIR] [service|hls|all]   (default: build, all)
#
# Prints quillor-cli's peak memory (goal: under 100 MB, the body being
# 1 GB) and the throughput ratio to curl (best of three runs each). Both
# sides include the program's 1.5 s pause after the stream script: curl
# sleeps as long between the information document and the stream.
#
# The HLS case: a stream of about 300 MB (MPEG-2 video at 10 Mbit/s with
# AAC sound, 4-second MPEG-TS segments, made once with the ffmpeg command
# and kept under the temporary folder) served by the tests' media site
# stand-in (tests/download/media_site_sim.py) as HTTP proxy, saved as MP4
# by `quillor-cli download` and by `ffmpeg -i PLAYLIST -c copy`, in
# alternating runs (seven each). Prints the medians, the median of the
# ratios of each run's pair (goal: 1.00 or less; a pair sees the same load
# of the machine, which the medians of two separate series do not) and
# quillor-cli's peak memory (goal: under 100 MB).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
which_case=${2:-all}
cli=$build/bin/quillor-cli
sim=$here/../tests/download/video_service_sim.py
site_sim=$here/../tests/download/media_site_sim.py
[ -x "$cli" ] || { echo "quillor-cli not built: cmake --build $build --target quillor-cli" >&2; exit 2; }
command -v curl >/dev/null || { echo "curl command not found" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (Debian package time)" >&2; exit 2; }

service_case() {
    size=$((1024 * 1024 * 1024))
    work=$(mktemp -d)
    printf '{"videos": {"big": {"title": "Big", "streams": {"18": %d}}}}\n' "$size" > "$work/service.json"
    coproc SERVER { exec python3 "$sim" "$work/service.json"; }
    trap 'exec {SERVER[1]}>&- 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; rm -rf "$work"' EXIT
    read -r _ port <&"${SERVER[0]}"
    export http_proxy=http://127.0.0.1:$port
    unset no_proxy NO_PROXY HTTP_PROXY
    export XDG_CONFIG_HOME=$work/config   # the default quality order

    runs=3
    best_cli="" best_curl="" peak=0
    for i in $(seq $runs); do
        rm -rf "$work/out"; mkdir -p "$work/out"
        /usr/bin/time -f '%e %M' -o "$work/time.txt" "$cli" download --out "$work/out" \
            "http://www.youtube.com/watch?v=big" > "$work/cli.txt"
        read -r t_cli rss_kb < "$work/time.txt"
        saved=$(stat -c %s "$work/out/Big.mp4")
        [ "$saved" = "$size" ] || { echo "saved file has $saved bytes, expected $size" >&2; exit 1; }

        rm -rf "$work/out"; mkdir -p "$work/out"
        start=$(date +%s.%N)
        curl -s -o /dev/null "http://www.youtube.com/watch?v=big"
        curl -s -o /dev/null "http://youtube.com/get_video_info?video_id=big"
        sleep 1.5
        curl -s -o "$work/out/Big.mp4" \
            "http://r1.video.youtube.com/videoplayback?id=big&itag=18&signature=SIG18"
        t_curl=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
        echo "run $i: quillor-cli ${t_cli}s, peak ${rss_kb} KB; curl ${t_curl}s"
        best_cli=$(echo "$t_cli" "$best_cli" | awk '{print ($2 == "" || $1 < $2) ? $1 : $2}')
        best_curl=$(echo "$t_curl" "$best_curl" | awk '{print ($2 == "" || $1 < $2) ? $1 : $2}')
        [ "$rss_kb" -gt "$peak" ] && peak=$rss_kb
    done

    awk -v size="$size" -v c="$best_cli" -v p="$best_curl" -v peak="$peak" 'BEGIN {
        mb = size / 1048576
        printf "stream: %d MB, best of 3 runs\n", mb
        printf "quillor-cli %.2fs (%.0f MB/s), curl %.2fs (%.0f MB/s), ratio %.2f\n", c, mb / c, p, mb / p, p / c
        printf "quillor-cli peak memory: %.0f MB (goal: under 100 MB)\n", peak / 1024
    }'
}

hls_case() {
    command -v ffmpeg >/dev/null || { echo "ffmpeg command not found" >&2; exit 2; }
    local stream=${TMPDIR:-/tmp}/quillor-bench-hls-$(id -u)
    local show=$stream/site/media.example.com/show
    if [ ! -f "$show/index.m3u8" ]; then
        echo "making the HLS stream (once) in $stream"
        rm -rf "$stream"; mkdir -p "$show"
        ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=240 \
            -f lavfi -i sine=f=440:duration=240 -c:v mpeg2video -b:v 10.2M -minrate 10.2M -maxrate 10.2M \
            -bufsize 4M -g 25 -c:a aac -b:a 128k -f segment -segment_time 4 -segment_format mpegts \
            -segment_list "$show/list.m3u8" -segment_list_type m3u8 "$show/s%03d.ts"
        mv "$show/list.m3u8" "$show/index.m3u8"
    fi
    local bytes
    bytes=$(cat "$show"/*.ts | wc -c)
    work=$(mktemp -d)
    coproc SITE { exec python3 "$site_sim" "$stream/site"; }
    trap 'exec {SITE[1]}>&- 2>/dev/null || true; wait "$SITE_PID" 2>/dev/null || true; rm -rf "$work"' EXIT
    local port
    read -r _ port <&"${SITE[0]}"
    export http_proxy=http://127.0.0.1:$port
    unset no_proxy NO_PROXY HTTP_PROXY
    export XDG_CONFIG_HOME=$work/config
    local link=http://media.example.com/show/index.m3u8
    local runs=7 t_cli t_ff rss_kb peak=0
    : > "$work/cli.times"; : > "$work/ff.times"; : > "$work/ratios"
    for i in $(seq $runs); do
        rm -rf "$work/out"; mkdir -p "$work/out"
        /usr/bin/time -f '%e %M' -o "$work/time.txt" "$cli" download --out "$work/out" "$link" > "$work/cli.txt"
        read -r t_cli rss_kb < "$work/time.txt"
        [ -s "$work/out/show.mp4" ] || { echo "quillor-cli saved nothing" >&2; cat "$work/cli.txt" >&2; exit 1; }
        rm -rf "$work/out"; mkdir -p "$work/out"
        /usr/bin/time -f '%e %M' -o "$work/time.txt" ffmpeg -nostdin -v error -i "$link" -c copy "$work/out/show.mp4"
        read -r t_ff _ < "$work/time.txt"
        echo "run $i: quillor-cli ${t_cli}s, peak ${rss_kb} KB; ffmpeg -c copy ${t_ff}s"
        echo "$t_cli" >> "$work/cli.times"; echo "$t_ff" >> "$work/ff.times"
        awk -v c="$t_cli" -v f="$t_ff" 'BEGIN { printf "%.4f\n", c / f }' >> "$work/ratios"
        [ "$rss_kb" -gt "$peak" ] && peak=$rss_kb
    done
    local m_cli m_ff m_ratio
    m_cli=$(sort -n "$work/cli.times" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    m_ff=$(sort -n "$work/ff.times" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    m_ratio=$(sort -n "$work/ratios" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    awk -v bytes="$bytes" -v c="$m_cli" -v f="$m_ff" -v r="$m_ratio" -v peak="$peak" -v runs="$runs" 'BEGIN {
        printf "HLS stream: %.0f MB in 4 s segments, median of %d alternating runs\n", bytes / 1048576, runs
        printf "quillor-cli %.2fs, ffmpeg -c copy %.2fs\n", c, f
        printf "wall-time ratio, median of the pairs: %.2f (goal: 1.00 or less)\n", r
        printf "quillor-cli peak memory: %.0f MB (goal: under 100 MB)\n", peak / 1024
    }'
    exec {SITE[1]}>&- 2>/dev/null || true
    wait "$SITE_PID" 2>/dev/null || true
    rm -rf "$work"
    trap - EXIT
}

case $which_case in
service) (service_case) ;;
hls) (hls_case) ;;
all) (service_case); (hls_case) ;;
*) echo "unknown case $which_case (service, hls or all)" >&2; exit 2 ;;
esac
