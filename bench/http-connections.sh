#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Many web clients at once: wrk with 256 connections (each closed after its
# answer) against a static file of the daemon, several rounds. Prints per
# round the requests per second, wrk's time-outs and socket errors, the
# worst latency and how often the kernel's listen queue overflowed
# (TcpExtListenOverflows, counted for the whole machine).
#
#   bench/http-connections.sh [seconds per round, default 10] [rounds, default 3] [connections, default 256]
set -euo pipefail

seconds=${1:-10}
rounds=${2:-3}
connections=${3:-256}
. "$(dirname "$0")/common.sh"
bench_start http-connections spindrake
command -v wrk >/dev/null || { echo "wrk is missing: run scripts/setup" >&2; exit 1; }
overflows() { nstat -az TcpExtListenOverflows | awk '/TcpExtListenOverflows/ {print $2}'; }

root=$work/sim
sim_daemon "$root" "maxOpenConnections $connections"
head -c 4096 /dev/zero | tr '\0' 'x' >"$root/http/bench.css"

for r in $(seq "$rounds"); do
    o0=$(overflows)
    out=$(wrk -t4 -c"$connections" -d"${seconds}s" --latency -H "Connection: close" \
        "http://127.0.0.1:$port/bench.css")
    o1=$(overflows)
    awk -v round="$r" -v over=$((o1 - o0)) '
        /Requests\/sec:/ { rps = $2 }
        /^    Latency/ { max = $4 }
        /Socket errors:/ { errors = $0; sub(/^ *Socket errors: */, "", errors) }
        END {
            if (errors == "") errors = "none";
            printf "round %d: %s requests/s, worst latency %s, socket errors: %s, listen overflows: %d\n",
                   round, rps, max, errors, over
        }' <<<"$out"
done
