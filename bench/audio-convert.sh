#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Audio track conversion speed: a few minutes of MP3, Ogg and WAV (48 kHz,
# so the sound converter resamples) uploaded over loopback into a spool
# session, which converts them to CD audio while they arrive, against the
# same decoder reading the file itself into /dev/null and into a file in
# the spool directory (the least that storing the track costs), in the
# same run.
# Prints the best of five runs (RUNS) of each and the ratios session /
# decoder.
#
# Builds a small program against the static libraries of a build tree
# (default build/, or $BUILD); needs sox, lame, oggenc, mpg123 and ogg123.
#
#   bench/audio-convert.sh [minutes, default 3]
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
minutes=${1:-3}
runs=${RUNS:-5}

for lib in spool protocol net config core; do
    if [ ! -f "$build/src/libspindrake_$lib.a" ]; then
        echo "no $build/src/libspindrake_$lib.a: build the tree first (or set BUILD)" >&2
        exit 1
    fi
done
for tool in sox lame oggenc mpg123 ogg123; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

work=$(mktemp -d /tmp/spindrake-audio-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/etc" "$work/log" "$work/spool"

c++ -std=c++17 -O2 -I"$top/src" "$top/bench/audio-convert.cpp" \
    "$build/src/libspindrake_spool.a" "$build/src/libspindrake_protocol.a" "$build/src/libspindrake_net.a" \
    "$build/src/libspindrake_config.a" "$build/src/libspindrake_core.a" \
    -lssl -lcrypto -lcrypt -pthread -o "$work/audio-convert"

seconds=$((minutes * 60))
sox -n -r 44100 -c 2 -b 16 "$work/music.wav" synth "$seconds" sine 220-880 sine 330-990 vol 0.5
lame --quiet -b 192 "$work/music.wav" "$work/music.mp3"
oggenc -Q -q 5 "$work/music.wav" -o "$work/music.ogg"
sox "$work/music.wav" -r 48000 "$work/music48.wav" vol 0.9

cat > "$work/etc/config" <<CONFIG
spoolDir=$work/spool
logDir=$work/log
soxPath=$(command -v sox)
mpg123Path=$(command -v mpg123)
ogg123Path=$(command -v ogg123)
reservedMBytes=0
maxMBytesPerSession=4000
maxMBytesInSpoolDir=20000
CONFIG

echo "$minutes minutes of audio, best of $runs runs"
CONFIGDIR=$work/etc SPOOLDIR=$work/spool LOGDIR=$work/log \
    "$work/audio-convert" "$runs" mp3 "$work/music.mp3" ogg "$work/music.ogg" wav "$work/music48.wav"
