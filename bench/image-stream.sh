#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# createImage of a session of many small files (default 100,000 of 1 KiB
# in directories of 100) against the image tool alone over the same tree,
# writing its image into /dev/null, in interleaved pairs (tool, daemon, then
# daemon, tool) so that a change in the machine's load hits both. The
# daemon is timed from createImage to its final reply at a client that
# reads each "701" line and its sector (bench/image-reader.cpp); the tool
# runs with the arguments the daemon gives it (-verbose -gui and the
# rest), its progress lines dropped. The upload is not timed.
#
# Prints each pair, min and median of both and the ratio of the medians
# (daemon seconds over tool seconds). Expects a built tree (default
# build/, or $BUILD) and /usr/bin/genisoimage.
#
#   bench/image-stream.sh [files, default 100000] [pairs, default 5]
set -euo pipefail

files=${1:-100000}
pairs=${2:-5}
. "$(dirname "$0")/common.sh"
bench_start image-stream spindrake spindrake-client
[ -x "$image_tool" ] || { echo "no $image_tool: run scripts/setup" >&2; exit 1; }

export SPINDRAKE_PASSWORD=secret
root=$work/sim
sim_daemon "$root" "maxMBytesPerSession 4000
maxMBytesInSpoolDir $(sim_spool_mb 4000)
reservedMBytes 16" 'bench:9unWNl20wPo:'
c++ -O2 -o "$work/image-reader" "$top/bench/image-reader.cpp"

python3 - "$work/tree" "$files" <<'PY'
import os, sys
top, count = sys.argv[1], int(sys.argv[2])
one = os.urandom(1024)
for i in range(count):
    d = os.path.join(top, str(i // 100))
    if i % 100 == 0:
        os.makedirs(d)
    with open(os.path.join(d, str(i % 100)), "wb") as out:
        out.write(one)
PY
"$build/bin/spindrake-client" --port "$port" --quiet --user bench --session img --upload "$work/tree"
rm -rf "$work/tree"
track=$root/spool/bench-img/track001
[ -d "$track" ] || { echo "the upload left no $track" >&2; exit 1; }
sync

tool_alone() {
    ( cd "$track" && "$image_tool" -disable-deep-relocation -follow-links -full-iso9660-filenames -verbose -gui \
        -volid bench -preparer bench -publisher bench -o /dev/null . 2>/dev/null )
}
daemon_image() {  # -> seconds; the sectors sent into $work/sectors
    local out
    out=$("$work/image-reader" "$port" bench secret img) || exit 1
    echo "${out#* }" >"$work/sectors"
    echo "${out% *}"
}

results=$work/results
: >"$results"
for p in $(seq "$pairs"); do
    order="tool daemon"
    [ $((p % 2)) -eq 1 ] || order="daemon tool"
    for side in $order; do
        case $side in
            tool) t=$(seconds_of tool_alone) ;;
            daemon) t=$(daemon_image) ;;
        esac
        echo "$side $t" >>"$results"
    done
    printf 'pair %d: daemon %.3f s, tool %.3f s\n' "$p" "$(last_of "$results" daemon)" "$(last_of "$results" tool)"
done
read -r dmin dmed <<<"$(min_median "$results" daemon)"
read -r tmin tmed <<<"$(min_median "$results" tool)"
printf 'createImage of %d files of 1 KiB (%d sectors sent), %d pairs, load %s\n' "$files" "$(cat "$work/sectors")" \
    "$pairs" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-26s %8s %8s\n' seconds min median
printf '%-26s %8.3f %8.3f\n' "daemon (createImage)" "$dmin" "$dmed" "image tool alone" "$tmin" "$tmed"
printf 'ratio daemon/tool: %s (goal: at most 1.2)\n' "$(ratio "$dmed" "$tmed")"
