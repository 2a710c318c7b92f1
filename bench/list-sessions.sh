#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# listSessions with 100 sessions in the spool against the same with many
# (default 1,000), all of the same user, so that both replies hold the
# same 100 ids (the most one holds), on two daemons side by side, in
# interleaved pairs (few, many, then many, few) so that a change in the
# machine's load hits both. Each run sends 2,000 listSessions pipelined,
# 100 at a time, over one connection and takes the microseconds per call
# (the round trip and the 100 reply lines included). Prints each pair, min
# and median of both and the ratio of the medians (many over few): a
# listing that does not grow with the spool stays near 1.
#
# Expects a built tree (default build/, or $BUILD).
#
#   bench/list-sessions.sh [sessions, default 1000] [pairs, default 5]
set -euo pipefail

many=${1:-1000}
few=100
pairs=${2:-5}
. "$(dirname "$0")/common.sh"
bench_start list-sessions spindrake
export SPINDRAKE_PASSWORD=secret
client() { python3 "$top/bench/list-sessions.py" "$1" bench secret "${@:2}"; }
settings="maxMBytesPerSession 64
maxMBytesInSpoolDir 4000000
reservedMBytes 16"

sim_daemon "$work/one" "$settings" 'bench:9unWNl20wPo:'
one_port=$port one_pid=$daemon_pid
sim_daemon "$work/many" "$settings" 'bench:9unWNl20wPo:'
many_port=$port many_pid=$daemon_pid
stop_both() { kill "$one_pid" "$many_pid" 2>/dev/null || true; wait 2>/dev/null || true; daemon_pid=; }
trap 'stop_both; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
client "$one_port" make "$few"
client "$many_port" make "$many"

results=$work/results
: >"$results"
for p in $(seq "$pairs"); do
    order="one many"
    [ $((p % 2)) -eq 1 ] || order="many one"
    for side in $order; do
        if [ "$side" = one ]; then out=$(client "$one_port" time 2000); else out=$(client "$many_port" time 2000); fi
        echo "$side $out" >>"$results"
    done
    printf 'pair %d: %d sessions %s us, %d sessions %s us per call\n' "$p" "$few" "$(last_of "$results" one)" \
        "$many" "$(last_of "$results" many)"
done
read -r omin omed <<<"$(min_median "$results" one)"
read -r mmin mmed <<<"$(min_median "$results" many)"
ids() { awk -v side="$1" '$1 == side { v = $3 } END { print v }' "$results"; }
printf 'listSessions, %d pairs of 2,000 calls, load %s\n' "$pairs" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %8s %8s %6s\n' "microseconds per call" min median ids
printf '%-34s %8.1f %8.1f %6d\n' "$few sessions" "$omin" "$omed" "$(ids one)" "$many sessions" "$mmin" "$mmed" "$(ids many)"
printf 'ratio many/few: %s (goal: no growth with the spool)\n' "$(ratio "$mmed" "$omed")"
