#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A 650 MB data burn on a virtual writer, with the image made on the fly
# (the image tool feeding the recorder) and with the image on the spool,
# against the image tool alone writing the same tree into /dev/null and
# into a file on the same disk, in the same run. Prints the seconds of each
# and the server's ratios over the image tool. The upload into the session
# is not timed; the burn is timed from burnSession to its final reply
# (image, count-down, write, fixation; no verification).
#
# Expects a built tree (default build/, or $BUILD) with bin/spindrake and
# the simulation programs, and /usr/bin/genisoimage.
#
#   bench/burn.sh [MB, default 650] [runs, default 3]
set -euo pipefail

mb=${1:-650}
runs=${2:-3}
. "$(dirname "$0")/common.sh"
bench_start burn spindrake spindrake-vdrive sim-cdrecord
data=$work/data
random_tree "$data" "$mb" 50

start_daemon() {  # imageOnTheFly on|off
    # without images on the fly each drive's image file is reserved in
    # the spool besides the session
    sim_daemon "$work/sim-$1" "imageOnTheFly $1
maxMBytesPerSession $((mb + 64))
maxMBytesInSpoolDir $(sim_spool_mb $((mb + 64)))
reservedMBytes 16"
}

# The recorder counts down before it writes ("Last chance to quit"): the
# server sets gracetime 2 for a recorder that knows the option, and the
# simulated one really waits. It is a wait of the recorder, not work.
countdown=2
null_times=(); file_times=(); fly_times=(); spool_times=()
for run in $(seq "$runs"); do
    null_times+=("$(seconds_of "$image_tool" "${image_args[@]}" -o /dev/null "$data")")
    file_times+=("$(seconds_of "$image_tool" "${image_args[@]}" -o "$work/alone.iso" "$data")")
    rm -f "$work/alone.iso"
    for fly in on off; do
        start_daemon "$fly"
        t=$(python3 "$top/bench/burn.py" "$port" "$data")
        stop_daemon
        [ -n "${KEEP:-}" ] || rm -rf "$work/sim-$fly"
        if [ "$fly" = on ]; then fly_times+=("$t"); else spool_times+=("$t"); fi
    done
done

null=$(best_of "${null_times[@]}")
file=$(best_of "${file_times[@]}")
fly=$(best_of "${fly_times[@]}")
spool=$(best_of "${spool_times[@]}")
printf 'data                          %d MB, best of %d runs\n' "$mb" "$runs"
printf 'image tool into /dev/null     %6.2f s\n' "$null"
printf 'image tool into a file        %6.2f s\n' "$file"
ratios() {  # seconds -> "a x /dev/null   b x file   c x file without the count-down"
    printf '%.2f x /dev/null   %.2f x file   %.2f x file without the count-down' \
        "$(echo "$1 / $null" | bc -l)" "$(echo "$1 / $file" | bc -l)" "$(echo "($1 - $countdown) / $file" | bc -l)"
}
printf 'burn, image on the fly        %6.2f s   %s\n' "$fly" "$(ratios "$fly")"
printf 'burn, image on the spool      %6.2f s   %s\n' "$spool" "$(ratios "$spool")"
