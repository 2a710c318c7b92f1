#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Static-file requests per second of the daemon's web server, measured with
# wrk in the same run against nginx serving the same file from the same
# directory, both on loopback ports and closing every connection after its
# answer (the daemon speaks HTTP/1.0). Prints both figures and their ratio,
# round by round and the median.
#
# Builds nothing: expects the daemon at build/bin/spindrake (or $SPINDRAKE).
# Installs nginx and wrk with apt-get when they are missing.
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

printf 'portNo %s\nlogLevel 1\n' "$daemon_port" >"$work/etc/config"
env CONFIGDIR="$work/etc" LOGDIR="$work/log" SPOOLDIR="$work/spool" PROJECTSDIR="$work/projects" \
    EXPORTDIR="$work/export" HTTPDIR="$work/http" pidFile="$work/spindrake.pid" \
    "${as_user[@]}" "$daemon" --config="$work/etc/config" --fg >"$work/daemon.out" 2>&1 &
pids+=($!)

write_nginx_conf "$work/nginx" "$work/http" "$nginx_port"
[ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$work/nginx"
"${as_user[@]}" "$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
pids+=($!)

wait_for_port "$daemon_port"
wait_for_port "$nginx_port"
echo "file: $file, 4096 bytes"

compare_servers spindrake "$daemon_port" nginx "$nginx_port" "$file" "$rounds"
