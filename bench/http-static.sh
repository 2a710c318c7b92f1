#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Static-file requests per second of the daemon's web server, measured with
# wrk in the same run against nginx serving the same file from the same
# directory, both on loopback ports: at 16 and at 256 connections, closing
# every connection after its answer and keeping them open (keep-alive),
# against one nginx worker and, with keep-alive, against nginx with one
# worker per core (worker_processes auto). Prints both figures, the CPU
# seconds each server took and their ratio, round by round, and the median
# as a "table:" line each.
#
# Builds nothing: expects the daemon at build/bin/spindrake (or $SPINDRAKE).
# Installs wrk with apt-get when it is missing; without nginx it says so and
# ends. $WRK_THREADS sets wrk's threads (default 4).
#
#   bench/http-static.sh [seconds per run, default 5] [rounds, default 3]
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
daemon=${SPINDRAKE:-$top/build/bin/spindrake}
seconds=${1:-5}
rounds=${2:-3}
file=bench.css

if [ ! -x "$daemon" ]; then
    echo "no daemon at $daemon: build it first" >&2
    exit 1
fi

. "$top/bench/common.sh"
wrk_seconds=$seconds
need_wrk_nginx

# Both servers run unprivileged: as the caller, or as nobody when the
# caller is root.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi

work=$(mktemp -d /tmp/spindrake-bench-XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work"/{etc,log,spool,projects,export,http,nginx}
head -c 4096 /dev/zero | tr '\0' 'x' >"$work/http/$file"
chmod 755 "$work" "$work/http"
chmod 644 "$work/http/$file"
[ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$work"

daemon_port=$(free_port)
nginx_port=$(free_port)
while [ "$nginx_port" = "$daemon_port" ]; do nginx_port=$(free_port); done
auto_port=$(free_port)
while [ "$auto_port" = "$daemon_port" ] || [ "$auto_port" = "$nginx_port" ]; do auto_port=$(free_port); done

printf 'portNo %s\nlogLevel 1\n' "$daemon_port" >"$work/etc/config"
env CONFIGDIR="$work/etc" LOGDIR="$work/log" SPOOLDIR="$work/spool" PROJECTSDIR="$work/projects" \
    EXPORTDIR="$work/export" HTTPDIR="$work/http" pidFile="$work/spindrake.pid" \
    "${as_user[@]}" "$daemon" --config="$work/etc/config" --fg >"$work/daemon.out" 2>&1 &
pids+=($!)
pid_of_spindrake=$!

write_nginx_conf "$work/nginx" "$work/http" "$nginx_port"
write_nginx_conf "$work/nginxauto" "$work/http" "$auto_port" auto
[ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$work/nginx" "$work/nginxauto"
"${as_user[@]}" "$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
pids+=($!)
pid_of_nginx=$!
"${as_user[@]}" "$nginx" -p "$work/nginxauto" -c "$work/nginxauto/nginx.conf" -e "$work/nginxauto/error.log" &
pids+=($!)
pid_of_nginxauto=$!

wait_for_port "$daemon_port"
wait_for_port "$nginx_port"
wait_for_port "$auto_port"
echo "file: $file, 4096 bytes"

wrk_threads=${WRK_THREADS:-4}
for wrk_connections in 16 256; do
    wrk_keepalive= compare_servers spindrake "$daemon_port" nginx "$nginx_port" "$file" "$rounds"
    wrk_keepalive=1 compare_servers spindrake "$daemon_port" nginx "$nginx_port" "$file" "$rounds"
    wrk_keepalive=1 compare_servers spindrake "$daemon_port" nginxauto "$auto_port" "$file" "$rounds"
done
