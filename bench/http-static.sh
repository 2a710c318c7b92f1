#!/bin/bash
# Static-file requests per second of the daemon's web server, measured with
# wrk in the same run against nginx serving the same file from the same
# directory, both on loopback ports and closing every connection after its
# answer (the daemon speaks HTTP/1.0). Prints both figures and their ratio.
#
# Builds nothing: expects the daemon at build/bin/spindrake (or $SPINDRAKE).
# Installs nginx and wrk with apt-get when they are missing.
#
#   bench/http-static.sh [seconds per run, default 5]
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
daemon=${SPINDRAKE:-$top/build/bin/spindrake}
seconds=${1:-5}
threads=2
connections=16
file=bench.css

if [ ! -x "$daemon" ]; then
    echo "no daemon at $daemon: build it first" >&2
    exit 1
fi

missing=()
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || missing+=(nginx)
command -v wrk >/dev/null || missing+=(wrk)
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y "${missing[@]}" >/dev/null
fi
nginx=$(command -v nginx || echo /usr/sbin/nginx)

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

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

wait_for_port() {
    for _ in $(seq 1 300); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
        sleep 0.1
    done
    echo "nothing listens on port $1" >&2
    return 1
}

# Requests per second on port $1; wrk's complaints (errors, answers other
# than 2xx) go to standard error.
requests_per_second() {
    local out
    out=$(wrk -t"$threads" -c"$connections" -d"${seconds}s" -H "Connection: close" "http://127.0.0.1:$1/$file")
    grep -E "Non-2xx|Socket errors" <<<"$out" | sed "s/^/  port $1: /" >&2 || true
    awk '/^Requests\/sec:/ { print $2 }' <<<"$out"
}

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

cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
    access_log $work/nginx/access.log;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    types { text/css css; }
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/http;
    }
}
CONF
[ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$work/nginx"
"${as_user[@]}" "$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
pids+=($!)

wait_for_port "$daemon_port"
wait_for_port "$nginx_port"
echo "file: $file, 4096 bytes; wrk -t$threads -c$connections -d${seconds}s, Connection: close"

daemon_rps=$(requests_per_second "$daemon_port")
nginx_rps=$(requests_per_second "$nginx_port")
echo "spindrake: $daemon_rps requests/s"
echo "nginx:     $nginx_rps requests/s"
awk -v d="$daemon_rps" -v n="$nginx_rps" 'BEGIN { if (n > 0) printf "ratio spindrake/nginx: %.3f\n", d / n }'
