# What the benchmark scripts share; sourced by them, not run.
#
#   bench_start NAME PROGRAM...   checks the built programs ($BUILD, default
#                                 build/), makes the work directory $work
#                                 and stops the daemon and removes $work
#                                 at the end ($KEEP set keeps it)
#   sim_daemon ROOT SETTINGS [ACCOUNTS [PREPARE]]
#                                 a daemon on a fresh simulation root (with
#                                 these extra settings and accounts lines;
#                                 PREPARE, a command, is run with ROOT before
#                                 the daemon starts), its port in $port, its
#                                 process in $daemon_pid
#   stop_daemon

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD:-$top/build}
daemon_pid=

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
now() { date +%s.%N; }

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

sim_daemon() {  # ROOT SETTINGS [ACCOUNTS [PREPARE]]
    local root=$1 env_lines
    rm -rf "$root"
    env_lines=$(bash "$top/scripts/simulation-config" "$root" "$build/bin")
    port=$(free_port)
    printf 'portNo %s\nanonymousUse on\n%s\n' "$port" "$2" >>"$root/etc/config"
    printf 'user %s\ngroup %s\n' "$(id -un)" "$(id -gn)" >"$root/etc/config-root"
    [ -z "${3:-}" ] || printf '%s\n' "$3" >"$root/etc/accounts"
    [ -z "${4:-}" ] || $4 "$root"
    env $env_lines "$build/bin/spindrake" --config="$root/etc/config" --fg >/dev/null 2>&1 &
    daemon_pid=$!
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        sleep 0.1
    done
}
