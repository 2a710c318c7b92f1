#!/bin/bash
# Upload speed of the command protocol: 1 GiB sent with putFile over
# loopback by spindrake-client into a spool session, against the same bytes
# sent over a plain TCP connection into a file on the same disk (a tiny
# receiver built here), in the same run. Prints both throughputs, their
# ratio, the daemon's resident memory growth during the upload, and the
# rate of an upload of 10,000 files of 1 KiB each.
#
# Expects a built tree (default build/, or $BUILD) with bin/spindrake,
# bin/spindrake-client and the simulation programs.
#
#   bench/upload.sh [MiB, default 1024]
set -euo pipefail

mib=${1:-1024}
. "$(dirname "$0")/common.sh"
bench_start upload spindrake spindrake-client spindrake-vdrive
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

# ---- the daemon in a simulation root; a logged-in user's sessions stay
# after the connection ("secret")
export SPINDRAKE_PASSWORD=secret
root=$work/sim
sim_daemon "$root" "maxMBytesPerSession $((mib + 64))
maxMBytesInSpoolDir $((mib * 2 + 256))
reservedMBytes 16" 'bench:9unWNl20wPo:'

# ---- the data, on the spool's disk
data=$work/data.bin
head -c $((mib * 1048576)) /dev/urandom >"$data"
sync

# ---- baseline: plain TCP into a file
cat >"$work/receiver.cpp" <<'CPP'
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
int main(int argc, char** argv) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(atoi(argv[1]));
    if (bind(s, (sockaddr*)&a, sizeof a) != 0 || listen(s, 1) != 0) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    int c = accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    static char buffer[16384];
    for (ssize_t n; (n = read(c, buffer, sizeof buffer)) > 0;)
        if (write(out, buffer, n) != n) return 1;
    close(out);
    return 0;
}
CPP
c++ -O2 -o "$work/receiver" "$work/receiver.cpp"
bport=$(free_port)
mkfifo "$work/ready"
"$work/receiver" "$bport" "$root/spool/baseline.bin" >"$work/ready" &
receiver_pid=$!
read -r _ <"$work/ready"
t0=$(now)
cat "$data" >"/dev/tcp/127.0.0.1/$bport"
wait "$receiver_pid"
t1=$(now)
rm -f "$root/spool/baseline.bin"

# ---- putFile through the daemon, its memory sampled meanwhile
rss_before=$(rss_kb "$daemon_pid")
echo "$rss_before" >"$work/rss"
( while kill -0 "$daemon_pid" 2>/dev/null; do rss_kb "$daemon_pid" >>"$work/rss"; sleep 0.05; done ) &
sampler=$!
t2=$(now)
"$build/bin/spindrake-client" --port "$port" --quiet --user bench --session big --upload "$data=data.bin"
t3=$(now)
kill "$sampler" 2>/dev/null; wait "$sampler" 2>/dev/null || true
rss_max=$(sort -n "$work/rss" | tail -1)
cmp -s "$data" "$(find "$root/spool" -name data.bin | head -1)" || { echo "the stored file differs" >&2; exit 1; }

# ---- 10,000 files of 1 KiB
mkdir "$work/small"
head -c 1024 /dev/urandom >"$work/one"
for d in $(seq 0 99); do
    mkdir "$work/small/$d"
    for f in $(seq 0 99); do cp "$work/one" "$work/small/$d/$f"; done
done
t4=$(now)
"$build/bin/spindrake-client" --port "$port" --quiet --user bench --session small --upload "$work/small"
t5=$(now)

awk -v mib="$mib" -v b0="$t0" -v b1="$t1" -v u0="$t2" -v u1="$t3" -v s0="$t4" -v s1="$t5" \
    -v before="$rss_before" -v max="$rss_max" 'BEGIN {
    base = mib / (b1 - b0); up = mib / (u1 - u0);
    printf "plain TCP into a file: %8.1f MiB/s\n", base;
    printf "putFile (daemon):      %8.1f MiB/s\n", up;
    printf "ratio putFile / plain: %8.2f (goal: at least 0.80)\n", up / base;
    printf "daemon RSS growth:     %8.1f MiB (%d -> %d KiB; goal: below 32 MiB)\n", (max - before) / 1024, before, max;
    printf "10,000 files of 1 KiB: %8.0f files/s (10,100 putFile and mkdir commands)\n", 10000 / (s1 - s0);
}'
