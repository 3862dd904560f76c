#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Conversion speed and memory against the ffmpeg command line.
#
# One case per codec family the presets use. Each case converts a generated
# clip with one real preset through `quillor-cli convert` and through the
# ffmpeg command line with the codec parameters that preset ends up with
# (same codecs, sizes, rates, bit rates and encoder options, automatic
# threads), in the same run, and prints wall time, CPU time and peak memory
# of both and their ratios. Goal: a wall-time ratio of BENCH_GOAL or less
# for every case (the engine should never be the slower of the two).
#
# After each case the two outputs are compared (streams, and for libx264 the
# settings the encoder wrote into the stream); a difference is printed as a
# "differs:" line, since then the two did not do the same work.
#
# usage: bench/convert.sh [BUILD_DIR]   (default: build)
# env:   BENCH_CASES=name,name     (default: all; see the table below)
#        BENCH_SECONDS=60          length of the 1280x720 clip
#        BENCH_SECONDS_1080=20     length of the 1920x1080 clip (the x264 1080p case)
#        BENCH_AUDIO_SECONDS=300   length of the audio-only clip (the audio cases)
#        BENCH_SECONDS_SLOW=10     length of the 1280x720 clip of the x265, SVT-AV1 and VP9 cases
#        BENCH_COPY_MB=1000        size of the file the MKV copy case rewraps (H.264 lossless and FLAC)
# The default run takes about three minutes on two cores.
#        BENCH_ROUNDS=1  BENCH_GOAL=1.00   (with 2 or more rounds each side goes first in turn;
#        the figures are the medians over the rounds' pairs)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
cli=$build/bin/quillor-cli
seconds=${BENCH_SECONDS:-60}
seconds_1080=${BENCH_SECONDS_1080:-20}
audio_seconds=${BENCH_AUDIO_SECONDS:-300}
seconds_slow=${BENCH_SECONDS_SLOW:-10}
copy_mb=${BENCH_COPY_MB:-1000}
rounds=${BENCH_ROUNDS:-1}
goal=${BENCH_GOAL:-1.00}

# The "libx264-default" option preset as libx264 receives it: the engine
# translates the older option names (me_method, directpred, wpredp, flags2,
# partition flags) to these; "flags=+loop" and "cmp=+chroma" are libx264's
# defaults and give nothing.
x264_default="-coder 1 -partitions i8x8,i4x4,p8x8,b8x8 -motion-est hex -subq 7 -me_range 16
              -g 250 -keyint_min 25 -sc_threshold 40 -i_qfactor 0.71 -b_strategy 1 -qcomp 0.6
              -qmin 10 -qmax 51 -qdiff 4 -bf 3 -refs 3 -direct-pred 1 -trellis 1
              -mixed-refs 1 -weightb 1 -8x8dct 1 -fast-pskip 1 -weightp 2"
# Option block A of the Apple and Android presets (Baseline, which those
# players take).
x264_block_a="-crf 24 -refs 1 -coder 0 -me_range 16 -subq 5 -partitions i4x4,i8x8,p8x8
              -g 250 -keyint_min 25 -level 30 -profile:v baseline -qmin 10 -qmax 51 -trellis 2
              -sc_threshold 40 -i_qfactor 0.71 -deblock 0:0"

# name | quillor-cli class, format, preset | clip | output extension | ffmpeg output options
# OGG is an audio format: its presets name libtheora too, but an audio
# format drops the picture, so no preset encodes Theora and that case
# measures Vorbis.
cases=(
    "avi_x264_1080p|video AVI 1|1080|avi|-c:v libx264 $x264_default -s 1920x1080 -aspect 16:9 -b:v 4200000
        -c:a libmp3lame -ac 2 -ar 44100 -b:a 256000"
    "mp4_x264|video MP4 3|720|mp4|-c:v libx264 $x264_block_a -s 640x420 -r 30 -b:v 640000
        -c:a aac -ac 2 -ar 44100 -b:a 128000"
    "avi_mpeg4|video AVI 3|720|avi|-c:v mpeg4 -vtag XVID -b:v 1500000 -c:a libmp3lame -ac 2 -ar 44100 -b:a 192000"
    "wmv|video WMV 1|720|wmv|-c:v wmv2 -s 1280x720 -r 30000/1001 -b:v 7000000
        -c:a wmav2 -ac 2 -ar 48000 -b:a 384000"
    # the 16:9 clip fitted into the 4:3 frame with bars, as the preset does
    "mpeg2_dvd|video MPEG 2|720|mpg|-target ntsc-dvd -r 30000/1001 -aspect 4:3 -vf scale=720:360,pad=720:480:0:60
        -c:a mp2 -ac 2 -ar 48000 -b:a 224000"
    "avi_mjpeg|video AVI 21|720|avi|-c:v mjpeg -s 640x480 -b:v 4096000 -c:a pcm_s16le -ac 2 -ar 44100"
    "flv|video FLV 2|720|flv|-c:v flv1 -s 352x288 -r 15 -b:v 780000 -c:a libmp3lame -ac 2 -ar 22050 -b:a 64000"
    "ogg_vorbis|audio OGG 4|audio|ogg|-vn -c:a libvorbis -ar 48000 -aq 8.05"
    "mp3|audio MP3 2|audio|mp3|-vn -c:a libmp3lame -ac 2 -ar 48000 -b:a 256000"
    "aac|audio AAC 4|audio|aac|-vn -c:a aac -ac 2 -ar 48000 -b:a 256000"
    "wma|audio WMA 0|audio|wma|-vn -c:a wmav2 -ac 2 -ar 48000 -b:a 192000"
    "mp2|audio MP2 2|audio|mp2|-vn -c:a mp2 -ac 2 -ar 22050 -b:a 128000"
    "flac|audio FLAC 5|audio|flac|-vn -c:a flac -compression_level 5"
    "wav|audio WAV 3|audio|wav|-vn -c:a pcm_s32le -ac 2 -ar 48000"
    # today's encoders by quality; the MKV presets keep every sound track
    # (the clip has one)
    "mkv_x265|video MKV 1|slow|mkv|-c:v libx265 -preset medium -crf 24 -c:a aac -b:a 192000"
    "mkv_svtav1|video MKV 2|slow|mkv|-c:v libsvtav1 -preset 8 -crf 32 -c:a libopus -b:a 128000"
    "webm_vp9|video WebM 0|slow|webm|-c:v libvpx-vp9 -crf 31 -row-mt 1 -deadline good -cpu-used 2
        -c:a libopus -b:a 128000"
    "opus|audio Opus 2|audio|opus|-vn -c:a libopus -ac 2 -ar 48000 -b:a 128000"
    # a rewrap: every packet copied, nothing decoded (goal: within 1.05 of ffmpeg's -c copy)
    "mkv_copy|video MKV 3|big|mkv|-map 0 -c copy"
)

case_names() { local c; for c in "${cases[@]}"; do echo "${c%%|*}"; done; }

for tool in ffmpeg ffprobe /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "convert.sh: $tool is missing" >&2; exit 2; }
done
[ -x "$cli" ] || { echo "convert.sh: build quillor-cli first ($cli)" >&2; exit 2; }

# The cases to run, in table order; an unknown name is an error, not a skip.
selected=()
if [ -n "${BENCH_CASES:-}" ]; then
    IFS=',' read -ra wanted <<<"$BENCH_CASES"
    for w in "${wanted[@]}"; do
        # (no grep -q in a pipe here: with pipefail, its early exit can fail the writer)
        [[ $'\n'"$(case_names)"$'\n' == *$'\n'"$w"$'\n'* ]] || {
            echo "convert.sh: no case \"$w\"; cases: $(case_names | paste -sd, -)" >&2; exit 2; }
    done
    for c in "${cases[@]}"; do
        for w in "${wanted[@]}"; do [ "${c%%|*}" = "$w" ] && selected+=("$c") && break; done
    done
else
    selected=("${cases[@]}")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Clips are made only when a selected case needs them: a synthetic picture
# with a tone (video), or two tones with noise (audio, so that the lossy
# encoders have something to work at).
clip_path() {
    local kind=$1 path=$work/clip-$1.mkv
    if [ ! -e "$path" ]; then
        case $kind in
        720|1080)
            local size=1280x720 length=$seconds
            [ "$kind" = 1080 ] && size=1920x1080 length=$seconds_1080
            ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=$size:rate=30:duration=$length" \
                -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$length" \
                -c:v libx264 -preset ultrafast -crf 18 -pix_fmt yuv420p -c:a flac -ac 2 "$path" ;;
        slow)
            ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=$seconds_slow" \
                -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds_slow" \
                -c:v libx264 -preset ultrafast -crf 18 -pix_fmt yuv420p -c:a flac -ac 2 "$path" ;;
        big)
            # 100 s of lossless H.264 (about 200 MB) repeated up to the size
            local part=$work/part.mkv list=$work/parts.txt i
            ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=100" \
                -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=100" \
                -c:v libx264 -preset ultrafast -qp 0 -c:a flac -ac 2 "$part"
            : >"$list"
            for ((i = 0; i < (copy_mb * 1024 * 1024 + $(stat -c %s "$part") - 1) / $(stat -c %s "$part"); i++)); do
                echo "file '$part'" >>"$list"
            done
            ffmpeg -nostdin -v error -y -f concat -safe 0 -i "$list" -c copy "$path"
            rm -f "$part" ;;
        audio)
            ffmpeg -nostdin -v error -y -f lavfi \
                -i "aevalsrc=0.3*sin(2*PI*440*t)+0.1*(2*random(0)-1)|0.3*sin(2*PI*554*t)+0.1*(2*random(1)-1):s=48000:d=$audio_seconds" \
                -c:a flac "$path" ;;
        esac
    fi
    echo "$path"
}

# Runs a command under /usr/bin/time -v; prints "wall-seconds kilobytes cpu-seconds".
measure() {
    local log=$work/time.log
    if ! /usr/bin/time -v -o "$log" "$@" >"$work/run.out" 2>"$work/run.err"; then
        echo "convert.sh: failed: $*" >&2
        tail -5 "$work/run.err" "$work/run.out" >&2
        exit 1
    fi
    awk -F': ' '/Elapsed \(wall clock\)/ {
                    n = split($2, p, ":"); s = 0
                    for (i = 1; i <= n; i++) s = s * 60 + p[i]
                    wall = s }
                /Maximum resident set size/ { rss = $2 }
                /User time \(seconds\)|System time \(seconds\)/ { cpu += $2 }
                END { printf "%.2f %d %.2f\n", wall, rss, cpu }' "$log"
}

# What a file's streams are, one line each, for comparing the two outputs.
streams_of() {
    ffprobe -v error -show_entries \
        stream=codec_type,codec_name,codec_tag_string,width,height,pix_fmt,r_frame_rate,sample_rate,channels,sample_fmt \
        -of compact=p=0 "$1"
}

# The settings libx264 writes into its stream, one per line; empty for
# other encoders.
x264_settings_of() {
    { grep -a -o -m1 -P 'x264 - core[ -~]*' "$1" || true; } | tr ' ' '\n' | grep '=' || true
}

compare_outputs() {
    local ours=$1 peer=$2
    if ! diff <(streams_of "$ours") <(streams_of "$peer") >"$work/diff" 2>&1; then
        echo "  differs: streams (< quillor, > ffmpeg):"; sed 's/^/    /' "$work/diff"
    fi
    if ! diff <(x264_settings_of "$ours") <(x264_settings_of "$peer") >"$work/diff" 2>&1; then
        echo "  differs: libx264 settings (< quillor, > ffmpeg): $(grep '^[<>]' "$work/diff" | paste -sd' ' -)"
    fi
}

run_case() {
    # A table row may span lines; its fields are one line apart from that.
    local name preset_name class format preset clip ext peer
    IFS='|' read -r name preset_name clip ext peer <<<"${1//$'\n'/ }"
    read -r class format preset <<<"$preset_name"
    local input; input=$(clip_path "$clip")
    local -a peer_args; read -ra peer_args <<<"$peer"
    local ours_wall=0 ours_rss=0 peer_wall=0 peer_rss=0 ours_cpu=0 peer_cpu=0 w m c
    local -a pairs=() # "ours_wall peer_wall ours_cpu peer_cpu" of each round
    # Both outputs go before every run, not once a round: freeing the
    # pages of a large file just written (the MKV copy's gigabyte) costs
    # the next run, which would otherwise always be the second of a pair.
    run_ours() {
        rm -rf "$work/ours" "$work/peer.$ext"
        read -r w m c < <(measure "$cli" convert --class "$class" --format "$format" --preset "$preset" \
                                  --out "$work/ours" "$input")
        ours_wall=$w ours_cpu=$c
        (( m > ours_rss )) && ours_rss=$m
        return 0
    }
    run_peer() {
        rm -rf "$work/ours" "$work/peer.$ext"
        read -r w m c < <(measure ffmpeg -nostdin -v error -y -threads 0 -i "$input" -threads 0 \
                                  "${peer_args[@]}" "$work/peer.$ext")
        peer_wall=$w peer_cpu=$c
        (( m > peer_rss )) && peer_rss=$m
        return 0
    }
    # The two take turns at going first: the first run after a pause pays
    # for a cold cache, which would otherwise always fall on the same side.
    for ((r = 0; r < rounds; r++)); do
        if ((r % 2 == 0)); then run_ours; run_peer; else run_peer; run_ours; fi
        pairs+=("$ours_wall $peer_wall $ours_cpu $peer_cpu")
    done
    # Each round is one pair run back to back; the medians of the pairs'
    # times and ratios are reported, so one disturbed round does not decide.
    # CPU time is printed too: on a busy machine it tells more than the
    # wall time whether the two did the same work.
    printf '%s\n' "${pairs[@]}" |
        awk -v n="$name" -v om="$ours_rss" -v pm="$peer_rss" -v g="$goal" '
            function median(a, k,   i, j, t) {
                for (i = 2; i <= k; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
                return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
            }
            { k++; ow[k] = $1; pw[k] = $2; wr[k] = ($2 > 0 ? $1 / $2 : 0); cr[k] = ($4 > 0 ? $3 / $4 : 0) }
            END {
                o = median(ow, k); p = median(pw, k); w = median(wr, k); c = median(cr, k)
                printf "%-15s quillor %7.2fs %7d kB | ffmpeg %7.2fs %7d kB | wall ratio %.3f %s | memory ratio %.2f | cpu ratio %.3f\n",
                       n, o, om, p, pm, w, (w <= g + 0 ? "ok" : "OVER"), (pm > 0 ? om / pm : 0), c
            }'
    # the other side's output was removed by the last run: made once more,
    # outside the measurement, for the comparison
    if [ -e "$work/peer.$ext" ]; then
        mv "$work/peer.$ext" "$work/peer-kept.$ext"; run_ours; mv "$work/peer-kept.$ext" "$work/peer.$ext"
    else
        mv "$work/ours" "$work/ours-kept"; run_peer; rm -rf "$work/ours"; mv "$work/ours-kept" "$work/ours"
    fi
    local ours_file; ours_file=$(find "$work/ours" -type f | head -1)
    compare_outputs "$ours_file" "$work/peer.$ext"
}

echo "clips: ${seconds}s 1280x720 and ${seconds_1080}s 1920x1080, 30 fps, stereo 48 kHz; audio ${audio_seconds}s;" \
     "rounds: $rounds; goal: wall ratio <= $goal; cores: $(nproc); load: $(cut -d' ' -f1-3 /proc/loadavg)"
for c in "${selected[@]}"; do
    run_case "$c"
done
