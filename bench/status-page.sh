#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Requests per second of the status page, which the page pipeline builds
# anew for every request (tables, translation, head, header and footer), on
# an idle simulation server's web port, measured with wrk in the same run
# against nginx serving the same rendered page as a static file: at 16 and
# 256 connections, closing each connection after its answer and keeping
# them open, against one nginx worker and, with keep-alive, against one
# worker per core (worker_processes auto). Prints both figures, the CPU
# seconds each took and their ratio, round by round, and the median as a
# "table:" line each. Then the daemon's CPU while 200 browsers poll the
# live status (/status.json, as the status page's script does, each on its
# kept connection) every 2 seconds.
#
# Builds nothing: expects the programs in build/bin (or $BUILD/bin).
# Installs wrk with apt-get when it is missing; without nginx it says so and
# ends. $WRK_THREADS sets wrk's threads (default 4).
#
#   bench/status-page.sh [seconds per run, default 5] [rounds, default 3]
set -euo pipefail
. "$(dirname "$0")/common.sh"
wrk_seconds=${1:-5}
rounds=${2:-3}

bench_start status-page spindrake spindrake-vdrive
need_wrk_nginx
nginx_pids=()
stop_all() {
    local pid
    for pid in "${nginx_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    bench_cleanup
}
trap stop_all EXIT

sim_daemon "$work/root" ""
pid_of_spindrake=$daemon_pid
mkdir -p "$work/static"
for _ in $(seq 100); do
    curl -sf -H "Accept-Language: en" "http://127.0.0.1:$web_port/status.html" >"$work/static/status.html" && break
    sleep 0.1
done
grep -q '<table class="grid" id="writers">' "$work/static/status.html" || {
    echo "the daemon did not answer the status page" >&2
    exit 1
}

nginx_port=$(free_port)
auto_port=$(free_port)
write_nginx_conf "$work/nginx" "$work/static" "$nginx_port"
write_nginx_conf "$work/nginxauto" "$work/static" "$auto_port" auto
start_nginx "$work/nginx"
pid_of_nginx=$nginx_pid
nginx_pids+=("$nginx_pid")
start_nginx "$work/nginxauto"
pid_of_nginxauto=$nginx_pid
nginx_pids+=("$nginx_pid")
wait_for_port "$nginx_port"
wait_for_port "$auto_port"

echo "status.html, $(wc -c <"$work/static/status.html") bytes rendered"
wrk_threads=${WRK_THREADS:-4}
for wrk_connections in 16 256; do
    wrk_keepalive= compare_servers spindrake "$web_port" nginx "$nginx_port" status.html "$rounds"
    wrk_keepalive=1 compare_servers spindrake "$web_port" nginx "$nginx_port" status.html "$rounds"
    wrk_keepalive=1 compare_servers spindrake "$web_port" nginxauto "$auto_port" status.html "$rounds"
done

# 200 browsers, each on its own kept connection, ask every 2 seconds.
poll_seconds=$((wrk_seconds * 4))
before=$(cpu_seconds "$daemon_pid")
python3 - "$web_port" "$poll_seconds" <<'POLL'
import http.client, sys, threading, time
port, seconds = int(sys.argv[1]), float(sys.argv[2])
failures = []
def browser(offset):
    time.sleep(offset)
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        started = time.monotonic()
        try:
            connection.request("GET", "/status.json")
            response = connection.getresponse()
            response.read()
            if response.status != 200:
                failures.append(response.status)
        except Exception as e:
            failures.append(str(e))
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        time.sleep(max(0.0, 2.0 - (time.monotonic() - started)))
threads = [threading.Thread(target=browser, args=(i * 2.0 / 200,)) for i in range(200)]
for t in threads:
    t.start()
for t in threads:
    t.join()
if failures:
    print("poll failures: %d (%s)" % (len(failures), failures[0]))
POLL
after=$(cpu_seconds "$daemon_pid")
awk -v b="$before" -v a="$after" -v s="$poll_seconds" -v l="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
    printf "200 browsers polling /status.json every 2 s for %d s: %.1f %% of one core\n", s, (a - b) * 100 / s
    printf "table: poll | 200 browsers every 2 s | %.1f %% of one core (goal < 10) | load %s\n", (a - b) * 100 / s, l }'
