#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A DVD burn of a 2 GB tree on the virtual DVD writer (No. 4 of the
# simulation configuration, a blank DVD+RW: formatted, then written by the
# simulated DVD writer tool, which runs the real image tool and writes its
# output into the disc file), against the image tool alone writing the same
# tree into a file on the same disk, and against the simulated DVD writer
# tool run by hand on a fresh virtual DVD+RW (the tools' passes without the
# server), in the same run. Prints the seconds of each, the server's ratio
# over the image tool and the server's own share of the burn (the burn
# less the tools' passes). The upload into the
# session is not timed; the burn is timed from burnSession to its final
# reply (format, image, write, lead-out; no verification).
#
# Expects a built tree (default build/, or $BUILD) with bin/spindrake and
# the simulation programs, and /usr/bin/genisoimage.
#
#   bench/dvd-burn.sh [MB, default 2000] [runs, default 2]
set -euo pipefail

mb=${1:-2000}
runs=${2:-2}
. "$(dirname "$0")/common.sh"
bench_start dvd-burn spindrake spindrake-vdrive sim-growisofs growisofs-dummy
data=$work/data
random_tree "$data" "$mb" 100

file_times=(); chain_times=(); burn_times=()
for run in $(seq "$runs"); do
    file_times+=("$(seconds_of "$image_tool" "${image_args[@]}" -o "$work/alone.iso" "$data")")
    rm -f "$work/alone.iso"
    rm -f "$work/alone.disc" "$work/alone.disc.state"
    "$build/bin/spindrake-vdrive" create "$work/alone.disc" writes=DVD+RW >/dev/null
    "$build/bin/spindrake-vdrive" insert "$work/alone.disc" DVD+RW >/dev/null
    chain_times+=("$(MKISOFS=$image_tool seconds_of "$build/bin/growisofs-dummy" -Z "$work/alone.disc" \
        -use-the-force-luke=notray "${image_args[@]}" "$data")")
    rm -f "$work/alone.disc" "$work/alone.disc.state"
    sim_daemon "$work/sim" "maxMBytesPerSession $((mb + 64))
maxMBytesInSpoolDir $(((mb + 64) * 2 + 256))
reservedMBytes 16"
    burn_times+=("$(python3 "$top/bench/burn.py" "$port" "$data" DVD+RW)")
    stop_daemon
    [ -n "${KEEP:-}" ] || rm -rf "$work/sim"
done

file=$(best_of "${file_times[@]}")
burn=$(best_of "${burn_times[@]}")
chain=$(best_of "${chain_times[@]}")
printf 'data                          %d MB, best of %d runs\n' "$mb" "$runs"
printf 'image tool into a file        %6.2f s\n' "$file"
printf 'DVD writer tool by hand       %6.2f s   (the image tool into the virtual DVD)\n' "$chain"
printf 'DVD burn (DVD+RW, writer 4)   %6.2f s   %.2f x the image tool into a file\n' "$burn" \
    "$(echo "$burn / $file" | bc -l)"
printf "server's own share            %5.1f %%   (burn less the DVD writer tool by hand)\n" \
    "$(echo "($burn - $chain) * 100 / $burn" | bc -l)"
