#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Batches of separate files against the ffmpeg command line.
#
# Each case converts a set of generated clips with one real preset through
# one `quillor-cli convert` (its automatic files-at-once choice, or
# BENCH_JOBS), and through ffmpeg with the codec parameters that preset ends
# up with: once as `parallel -jN ffmpeg` over the files (N = cores), once as
# ffmpeg one file after another. All three run in the same round, in an
# order that turns from round to round; the figures are medians over the
# rounds. Goal: a wall-time ratio against the parallel runs of BENCH_GOAL or
# less in every case.
#
# A last part converts one file of each case alone, ours against ffmpeg (and,
# with BENCH_BEFORE=/path/to/an/older/quillor-cli, against that build), so
# that a batch of one is seen to cost no more than it did.
#
# usage: bench/batch.sh [BUILD_DIR]   (default: build)
# env:   BENCH_ROUNDS=3 BENCH_GOAL=0.90 BENCH_JOBS=0 BENCH_CASES=name,name
#        BENCH_BEFORE=           an older quillor-cli for the one-file part
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
cli=$build/bin/quillor-cli
rounds=${BENCH_ROUNDS:-3}
goal=${BENCH_GOAL:-0.90}
jobs=${BENCH_JOBS:-0}
before=${BENCH_BEFORE:-}
cores=$(nproc)

for tool in ffmpeg parallel /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "batch.sh: $tool is missing" >&2; exit 2; }
done
[ -x "$cli" ] || { echo "batch.sh: build quillor-cli first ($cli)" >&2; exit 2; }

# name | quillor-cli class, format, preset | clips: count x seconds | extension | ffmpeg output options
cases=(
    "mp3_8x15|audio MP3 2|8x15|mp3|-vn -c:a libmp3lame -ac 2 -ar 48000 -b:a 256000"
    "avi_8x15|video AVI 3|8x15|avi|-c:v mpeg4 -vtag XVID -b:v 1500000 -c:a libmp3lame -ac 2 -ar 44100 -b:a 192000"
    "flac_20x3|audio FLAC 5|20x3|flac|-vn -c:a flac -compression_level 5"
)

selected=()
if [ -n "${BENCH_CASES:-}" ]; then
    IFS=',' read -ra wanted <<<"$BENCH_CASES"
    for w in "${wanted[@]}"; do
        found=
        for c in "${cases[@]}"; do [ "${c%%|*}" = "$w" ] && selected+=("$c") && found=1; done
        [ -n "$found" ] || { echo "batch.sh: no case \"$w\"" >&2; exit 2; }
    done
else
    selected=("${cases[@]}")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# COUNT clips of SECONDS each, 1280x720 at 30 fps with a stereo tone, as a
# phone or camera writes them (H.264 and AAC in MP4); each file its own
# copy so that no run reads another's cache lines.
clips_of() {
    local count=$1 seconds=$2 folder=$work/clips-$1x$2
    if [ ! -d "$folder" ]; then
        mkdir -p "$folder"
        ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=1280x720:rate=30:duration=$seconds" \
            -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
            -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p -c:a aac -ac 2 "$folder/clip.mp4"
        for ((i = 0; i < count; i++)); do cp "$folder/clip.mp4" "$folder/clip-$i.mp4"; done
        rm "$folder/clip.mp4"
    fi
    echo "$folder"
}

# Runs a command under /usr/bin/time; prints "wall-seconds cpu-seconds".
measure() {
    if ! /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >"$work/run.out" 2>"$work/run.err"; then
        echo "batch.sh: failed: $*" >&2
        tail -5 "$work/run.err" >&2
        exit 1
    fi
    awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time"
}

median() { sort -g | awk '{ a[NR] = $1 } END { print NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

run_case() {
    local name choice shape ext peer class format preset count seconds
    IFS='|' read -r name choice shape ext peer <<<"$1"
    read -r class format preset <<<"$choice"
    count=${shape%x*} seconds=${shape#*x}
    local folder; folder=$(clips_of "$count" "$seconds")
    local -a files=("$folder"/clip-*.mp4)
    local -a peer_args; read -ra peer_args <<<"$peer"
    export BATCH_PEER="$peer" BATCH_EXT="$ext"
    local w c
    : >"$work/figures"
    ours() {
        rm -rf "$work/ours"
        read -r w c < <(measure "$cli" convert --jobs "$jobs" --class "$class" --format "$format" \
                                --preset "$preset" --out "$work/ours" "${files[@]}")
        echo "ours $w $c" >>"$work/figures"
    }
    par() {
        rm -rf "$work/par"; mkdir -p "$work/par"
        # The same work per file as the serial runs; {/.} is the name without folder and extension.
        read -r w c < <(measure parallel -j "$cores" --halt now,fail=1 \
                                ffmpeg -nostdin -v error -y -threads 0 -i {} -threads 0 "${peer_args[@]}" \
                                "$work/par/{/.}.$ext" ::: "${files[@]}")
        echo "par $w $c" >>"$work/figures"
    }
    serial() {
        rm -rf "$work/ser"; mkdir -p "$work/ser"
        read -r w c < <(measure bash -c 'out=$1; shift; for f in "$@"; do
                                    b=${f##*/}; ffmpeg -nostdin -v error -y -threads 0 -i "$f" -threads 0 \
                                        $BATCH_PEER "$out/${b%.*}.$BATCH_EXT" || exit 1; done' \
                                _ "$work/ser" "${files[@]}")
        echo "ser $w $c" >>"$work/figures"
    }
    # Each round is one triple run back to back, in an order that turns,
    # so the cold first run does not always fall on the same side.
    local -a orders=("ours par serial" "par serial ours" "serial ours par")
    for ((r = 0; r < rounds; r++)); do
        for step in ${orders[r % 3]}; do $step; done
        local made; made=$(find "$work/ours" -type f | wc -l)
        [ "$made" -eq "$count" ] || { echo "batch.sh: $name: quillor wrote $made of $count files" >&2; exit 1; }
    done
    awk -v n="$name" -v g="$goal" '
        function median(a, k,   i, j, t) {
            for (i = 2; i <= k; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
            return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
        }
        $1 == "ours" { k++; ow[k] = $2; oc[k] = $3 }
        $1 == "par" { p++; pw[p] = $2; pc[p] = $3 }
        $1 == "ser" { s++; sw[s] = $2; sc[s] = $3 }
        END {
            for (i = 1; i <= k; i++) { rp[i] = ow[i] / pw[i]; rs[i] = ow[i] / sw[i]; cp[i] = oc[i] / pc[i] }
            wp = median(rp, k)
            printf "%-10s quillor %6.2fs cpu %6.2fs | parallel %6.2fs cpu %6.2fs | serial %6.2fs |" \
                   " wall ratio vs parallel %.3f %s | vs serial %.3f | cpu ratio vs parallel %.3f\n",
                   n, median(ow, k), median(oc, k), median(pw, p), median(pc, p), median(sw, s),
                   wp, (wp <= g + 0 ? "ok" : "OVER"), median(rs, k), median(cp, k)
        }' "$work/figures"
}

# One file of a case alone: ours (and an older build) against ffmpeg.
run_single() {
    local name choice shape ext peer class format preset
    IFS='|' read -r name choice shape ext peer <<<"$1"
    read -r class format preset <<<"$choice"
    local folder; folder=$(clips_of "${shape%x*}" "${shape#*x}")
    local file=$folder/clip-0.mp4 w c
    local -a peer_args; read -ra peer_args <<<"$peer"
    : >"$work/single"
    for ((r = 0; r < rounds; r++)); do
        local -a order=(new peer old)
        ((r % 2)) && order=(old peer new)
        for side in "${order[@]}"; do
            rm -rf "$work/one"; mkdir -p "$work/one"
            case $side in
            new) read -r w c < <(measure "$cli" convert --class "$class" --format "$format" --preset "$preset" \
                                         --out "$work/one" "$file") ;;
            old) [ -n "$before" ] || continue
                 read -r w c < <(measure "$before" convert --class "$class" --format "$format" \
                                         --preset "$preset" --out "$work/one" "$file") ;;
            peer) read -r w c < <(measure ffmpeg -nostdin -v error -y -threads 0 -i "$file" -threads 0 \
                                          "${peer_args[@]}" "$work/one/peer.$ext") ;;
            esac
            echo "$side $w" >>"$work/single"
        done
    done
    local new peer old=""
    new=$(awk '$1 == "new" { print $2 }' "$work/single" | median)
    peer=$(awk '$1 == "peer" { print $2 }' "$work/single" | median)
    [ -n "$before" ] && old=$(awk '$1 == "old" { print $2 }' "$work/single" | median)
    printf '%-10s one file: quillor %6.2fs | ffmpeg %6.2fs | ratio %.3f' "$name" "$new" "$peer" \
        "$(awk -v a="$new" -v b="$peer" 'BEGIN { print a / b }')"
    [ -n "$old" ] && printf ' | before %6.2fs | ratio to before %.3f' "$old" \
        "$(awk -v a="$new" -v b="$old" 'BEGIN { print a / b }')"
    printf '\n'
}

echo "cores: $cores; rounds: $rounds; jobs: $jobs (0 automatic); goal: wall ratio vs parallel <= $goal;" \
     "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for c in "${selected[@]}"; do run_case "$c"; done
for c in "${selected[@]}"; do run_single "$c"; done
