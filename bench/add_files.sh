#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Adding 500 files to the input list through the window, against probing
# the same files one after another in one thread, in the same process.
#
# Makes short clips of several kinds with ffmpeg and copies them to 500
# files. Ours: the input page's adding (probes and thumbnails on worker
# threads, rows and the list on the main thread). Peer: the same probe work
# per file in one thread, without the window. Prints both times, ours /
# peer and the longest gap between two event-loop turns while adding.
# Goals: a ratio of 1.0 or less; a longest gap under 100 ms.
#
# usage: bench/add_files.sh [BUILD_DIR]   (default: build)
# env:   BENCH_FILES=500 BENCH_ROUNDS=3
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
bench=$build/bin/add_files_bench
files=${BENCH_FILES:-500}
rounds=${BENCH_ROUNDS:-3}
[ -x "$bench" ] || { echo "add_files.sh: build add_files_bench first ($bench)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mk() { local out=$1; shift; ffmpeg -nostdin -v error -y "$@" "$work/$out"; }
mk k1.mp4 -f lavfi -i testsrc=s=640x360:r=25:d=10 -f lavfi -i sine=d=10 -c:v libx264 -preset veryfast -c:a aac
mk k2.avi -f lavfi -i testsrc=s=640x480:r=25:d=10 -f lavfi -i sine=d=10 -c:v mpeg4 -q:v 4 -c:a libmp3lame
mk k3.mkv -f lavfi -i testsrc2=s=1280x720:r=30:d=6 -f lavfi -i sine=d=6 -c:v libx264 -preset veryfast -c:a libvorbis
mk k4.mp3 -f lavfi -i sine=d=30 -c:a libmp3lame -b:a 192k
kinds=(k1.mp4 k2.avi k3.mkv k4.mp3)
list=()
for ((i = 0; i < files; i++)); do
  k=${kinds[i % ${#kinds[@]}]}
  f="$work/file-$i.${k#*.}"
  cp "$work/$k" "$f"
  list+=("$f")
done

# Settings of the window go to a throw-away home.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$XDG_CONFIG_HOME"
printf 'load: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
QT_QPA_PLATFORM=offscreen "$bench" "$build/bin" "$rounds" "${list[@]}"
