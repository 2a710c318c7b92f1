#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Requests per second of the status page, which the page pipeline builds
# anew for every request (tables, translation, head, header and footer), on
# an idle simulation server, measured with wrk in the same run against nginx
# serving the same rendered page as a static file. Prints both figures and
# their ratio (the goal is at least 0.5), round by round and the median.
#
# Builds nothing: expects the programs in build/bin (or $BUILD/bin).
# Installs nginx and wrk with apt-get when they are missing.
#
#   bench/status-page.sh [seconds per run, default 5] [rounds, default 3]
set -euo pipefail
. "$(dirname "$0")/common.sh"
wrk_seconds=${1:-5}
rounds=${2:-3}

bench_start status-page spindrake spindrake-vdrive
need_wrk_nginx
nginx_pid=
stop_all() {
    [ -z "$nginx_pid" ] || { kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; }
    bench_cleanup
}
trap stop_all EXIT

sim_daemon "$work/root" ""
mkdir -p "$work/static"
curl -sf -H "Accept-Language: en" "http://127.0.0.1:$port/status.html" >"$work/static/status.html"
grep -q '<table class="grid" id="writers">' "$work/static/status.html" || {
    echo "the daemon did not answer the status page" >&2
    exit 1
}

nginx_port=$(free_port)
write_nginx_conf "$work/nginx" "$work/static" "$nginx_port"
"$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
nginx_pid=$!
wait_for_port "$nginx_port"

echo "status.html, $(wc -c <"$work/static/status.html") bytes rendered"
compare_servers spindrake "$port" nginx "$nginx_port" status.html "$rounds"
