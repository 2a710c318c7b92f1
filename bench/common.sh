# SPDX-License-Identifier: GPL-2.0-or-later
# What the benchmark scripts share; sourced by them, not run.
#
#   bench_start NAME PROGRAM...   checks the built programs ($BUILD, default
#                                 build/), makes the work directory $work
#                                 and stops the daemon and removes $work
#                                 at the end ($KEEP set keeps it)
#   sim_daemon ROOT SETTINGS [ACCOUNTS]
#                                 a daemon on a fresh simulation root (with
#                                 these extra settings and accounts lines;
#                                 its CD writers write CDs only), its port in
#                                 $port, its web port in $web_port, its
#                                 process in $daemon_pid
#   sim_spool_mb SESSION_MB       a maxMBytesInSpoolDir that holds one session
#                                 of SESSION_MB (its maxMBytesPerSession) on a
#                                 simulation root, also without images on the fly
#   stop_daemon
#   seconds_of COMMAND...         the seconds COMMAND takes (its output dropped)
#   best_of FIGURE...             the smallest of the figures
#   $image_tool, $image_args      the image tool and the arguments the
#                                 burn benchmarks run it with on their own
#   random_tree DIR MB CHUNK      MB of random (incompressible) data in DIR,
#                                 in files of CHUNK MB and one rest
#   need_wrk_nginx                installs wrk with apt-get when missing; ends
#                                 the bench (status 0) with the reason when
#                                 nginx is missing
#   write_nginx_conf DIR ROOT PORT [WORKERS]
#                                 DIR/nginx.conf: nginx serving ROOT on the
#                                 loopback port PORT, with one worker (the
#                                 default) or WORKERS (auto: one per core)
#   start_nginx DIR               runs it; its process in $nginx_pid
#   requests_per_second PORT PATH
#                                 wrk against http://127.0.0.1:PORT/PATH with
#                                 $wrk_threads threads, $wrk_connections
#                                 connections for $wrk_seconds seconds,
#                                 closing every connection after its answer
#                                 ("Connection: close"), or with $wrk_keepalive
#                                 set keeping them open (HTTP/1.1 keep-alive)
#   min_median FILE SIDE          "min median" of the figures of the lines
#                                 "SIDE FIGURE ..." in FILE
#   last_of FILE SIDE             the figure of the last such line
#   compare_servers NAME_A PORT_A NAME_B PORT_B PATH ROUNDS
#                                 the wrk settings, then both in turn,
#                                 ROUNDS times (a change of the machine's
#                                 load hits both), each round with the CPU
#                                 seconds each server took, and the median
#                                 ratio A/B (also as one "table:" line)

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD:-$top/build}
daemon_pid=

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
now() { date +%s.%N; }
seconds_of() { local t0; t0=$(now); "$@" >/dev/null 2>&1; echo "$(now) - $t0" | bc -l; }
best_of() { printf '%s\n' "$@" | sort -n | head -1; }

image_tool=/usr/bin/genisoimage
image_args=(-quiet -disable-deep-relocation -follow-links -full-iso9660-filenames -volid bench)

random_tree() {  # DIR MB CHUNK
    local left=$2 n=0 size
    mkdir -p "$1"
    while [ "$left" -gt 0 ]; do
        size=$(( left < $3 ? left : $3 ))
        head -c $((size * 1000000)) /dev/urandom >"$1/file$n.bin"
        left=$((left - size)); n=$((n + 1))
    done
    sync
}

# Without images on the fly the store takes maxMBytesPerSession off
# maxMBytesInSpoolDir for each drive whose image file lies on the spool's
# disk, and the simulation's four drives all have theirs there: four such
# reservations come on top of the session, and some room.
sim_drives=4
sim_spool_mb() { echo $(( $1 * (sim_drives + 1) + 256 )); }

stop_daemon() {
    if [ -n "$daemon_pid" ]; then
        kill "$daemon_pid" 2>/dev/null || true
        wait "$daemon_pid" 2>/dev/null || true
    fi
    daemon_pid=
}

bench_cleanup() {
    stop_daemon
    [ -n "${KEEP:-}" ] || rm -rf "$work"
}

bench_start() {
    local name=$1 program
    shift
    for program in "$@"; do
        [ -x "$build/bin/$program" ] || { echo "no $build/bin/$program: build the tree first (or set BUILD)" >&2; exit 1; }
    done
    work=$(mktemp -d "/tmp/spindrake-$name-bench-XXXXXX")
    trap bench_cleanup EXIT
}

sim_daemon() {  # ROOT SETTINGS [ACCOUNTS]
    local root=$1 env_lines
    rm -rf "$root"
    env_lines=$(bash "$top/scripts/simulation-config" "$root" "$build/bin")
    port=$(free_port)
    web_port=$(free_port)
    while [ "$web_port" = "$port" ]; do web_port=$(free_port); done
    printf 'portNo %s\nstatusPortNo %s\nanonymousUse on\n%s\n' "$port" "$web_port" "$2" >>"$root/etc/config"
    printf 'user %s\ngroup %s\n' "$(id -un)" "$(id -gn)" >"$root/etc/config-root"
    [ -z "${3:-}" ] || printf '%s\n' "$3" >"$root/etc/accounts"
    env $env_lines "$build/bin/spindrake" --config="$root/etc/config" --fg >/dev/null 2>&1 &
    daemon_pid=$!
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        sleep 0.1
    done
}

need_wrk_nginx() {
    local sudo=""
    if ! command -v wrk >/dev/null; then
        [ "$(id -u)" -eq 0 ] || sudo=sudo
        $sudo apt-get install -y wrk >/dev/null
    fi
    nginx=$(command -v nginx || echo /usr/sbin/nginx)
    if [ ! -x "$nginx" ]; then
        echo "skipped: nginx is not installed, the peer to compare with (apt-get install nginx-light)"
        exit 0
    fi
}

write_nginx_conf() {  # DIR ROOT PORT [WORKERS]
    mkdir -p "$1"
    # One worker is the process itself; more need the master.
    local master=off
    [ "${4:-1}" = 1 ] || master=on
    cat >"$1/nginx.conf" <<CONF
daemon off;
master_process $master;
worker_processes ${4:-1};
pid $1/nginx.pid;
error_log $1/error.log;
events { worker_connections 1024; }
http {
    access_log $1/access.log;
    client_body_temp_path $1/body;
    proxy_temp_path $1/proxy;
    fastcgi_temp_path $1/fastcgi;
    uwsgi_temp_path $1/uwsgi;
    scgi_temp_path $1/scgi;
    types { text/css css; text/html html; }
    server {
        listen 127.0.0.1:$3;
        root $2;
    }
}
CONF
}

wait_for_port() {
    for _ in $(seq 1 300); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
        sleep 0.1
    done
    echo "nothing listens on port $1" >&2
    return 1
}

start_nginx() {  # DIR
    "$nginx" -p "$1" -c "$1/nginx.conf" -e "$1/error.log" &
    nginx_pid=$!
}

# The CPU seconds (user and system) a process and its children have taken.
cpu_seconds() {  # PID
    local pid total=0
    for pid in "$1" $(pgrep -P "$1" || true); do
        total=$(awk -v t="$total" -v hz="$(getconf CLK_TCK)" '{ print t + ($14 + $15) / hz }' "/proc/$pid/stat" 2>/dev/null || echo "$total")
    done
    echo "$total"
}

# wrk's complaints (errors, answers other than 2xx) go to standard error.
requests_per_second() {  # PORT PATH
    local out close=(-H "Connection: close")
    [ -z "${wrk_keepalive:-}" ] || close=()
    out=$(wrk -t"${wrk_threads:-2}" -c"${wrk_connections:-16}" -d"${wrk_seconds:-5}s" "${close[@]}" \
        "http://127.0.0.1:$1/$2")
    grep -E "Non-2xx|Socket errors" <<<"$out" | sed "s/^/  port $1: /" >&2 || true
    awk '/^Requests\/sec:/ { print $2 }' <<<"$out"
}

min_median() {  # FILE SIDE
    awk -v side="$2" '$1 == side { print $2 }' "$1" | sort -g |
        awk '{ v[NR] = $1 } END { printf "%s %s\n", v[1], NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
last_of() { awk -v side="$2" '$1 == side { v = $2 } END { print v }' "$1"; }  # FILE SIDE

ratio() {  # A B
    awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f\n", a / b; else print "n/a" }'
}

# The servers' processes for their CPU seconds: $pid_of_NAME when set.
compare_servers() {  # NAME_A PORT_A NAME_B PORT_B PATH ROUNDS
    local ratios=() a b r i mode="Connection: close" pa pb ca cb load
    [ -z "${wrk_keepalive:-}" ] || mode="keep-alive"
    pa=$(eval echo "\${pid_of_$1:-}")
    pb=$(eval echo "\${pid_of_$3:-}")
    echo "wrk -t${wrk_threads:-2} -c${wrk_connections:-16} -d${wrk_seconds:-5}s, $mode"
    for i in $(seq 1 "$6"); do
        ca=$([ -z "$pa" ] || cpu_seconds "$pa")
        a=$(requests_per_second "$2" "$5")
        ca=$([ -z "$pa" ] || awk -v s="$ca" -v e="$(cpu_seconds "$pa")" 'BEGIN { printf "%.1f", e - s }')
        cb=$([ -z "$pb" ] || cpu_seconds "$pb")
        b=$(requests_per_second "$4" "$5")
        cb=$([ -z "$pb" ] || awk -v s="$cb" -v e="$(cpu_seconds "$pb")" 'BEGIN { printf "%.1f", e - s }')
        r=$(ratio "$a" "$b")
        echo "round $i: $1 $a requests/s (${ca:-?} CPU s), $3 $b requests/s (${cb:-?} CPU s), ratio $r"
        ratios+=("$r")
    done
    load=$(cut -d' ' -f1 /proc/loadavg)
    printf '%s\n' "${ratios[@]}" | sort -n | awk -v a="$1" -v b="$3" -v m="$mode" -v c="${wrk_connections:-16}" \
        -v n="$6" -v l="$load" '{ v[NR] = $1 } END {
            printf "median ratio %s/%s: %s\n", a, b, v[int((NR + 1) / 2)]
            printf "table: %s | %s | %s connections | %s/%s %s | %d pairs | load %s\n", m, b, c, a, b, v[int((NR + 1) / 2)], NR, l }'
}
