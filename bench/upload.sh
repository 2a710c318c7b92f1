#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Upload speed of the command protocol against strong plain peers on the
# same machine and disk, each set of sides run several times interleaved
# (each side first, middle and last in turn) so that a change in the
# machine's load hits all sides alike. Rows:
#
#   one stream      one putFile of MiB (default 1024) by spindrake-client,
#                   against a plain TCP receiver that reads 256 KiB at a
#                   time into a file on the spool's disk, writing what each
#                   read gives, and against one that gathers whole blocks
#                   of 256 KiB before it writes them, as the daemon does
#   N clients       1, 4 and 16 spindrake-clients of 256 MiB each at once,
#                   against as many plain streams into as many files (of
#                   both receivers)
#   small files     10,000 files of 1 KiB in 100 directories, against
#                   tar c | socat into socat | tar x
#   CPU per GiB     the daemon's CPU seconds for the single stream, against
#                   the receiver's own
#   RSS growth      the daemon's resident memory, highest seen minus the
#                   start, over all uploads
#
# For each row the script prints min and median of both sides (MiB/s or
# files/s) and the ratio of the medians; the rows with a gathering
# receiver get a second line against it. Expects a built tree (default
# build/, or $BUILD) and socat (scripts/setup installs it).
#
#   bench/upload.sh [MiB, default 1024] [runs per pair, default 3]
#
# ROWS (default "stream clients1 clients4 clients16 small") picks rows;
# the CPU row comes with the stream row.
set -euo pipefail

mib=${1:-1024}
runs=${2:-3}
client_mib=256
. "$(dirname "$0")/common.sh"
bench_start upload spindrake spindrake-client spindrake-vdrive
command -v socat >/dev/null || { echo "socat is missing: run scripts/setup" >&2; exit 1; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
# user + system CPU of a process in clock ticks
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
tick=$(getconf CLK_TCK)

# ---- the daemon in a simulation root; a logged-in user's sessions stay
# after the connection ("secret"); the spool's own limit stays out of the
# way, the sessions are removed between runs
export SPINDRAKE_PASSWORD=secret
root=$work/sim
per_session=$(( (mib > client_mib ? mib : client_mib) + 64 ))
sim_daemon "$root" "maxMBytesPerSession $per_session
maxMBytesInSpoolDir 4000000
maxOpenSessions 40
maxOpenConnections 40
reservedMBytes 16" 'bench:9unWNl20wPo:'
spool=$root/spool
client() { "$build/bin/spindrake-client" --port "$port" --quiet --user bench "$@"; }

# ---- the data, on the spool's disk
head -c $((mib * 1048576)) /dev/urandom >"$work/big.bin"
head -c $((client_mib * 1048576)) /dev/urandom >"$work/part.bin"
python3 - "$work/small" <<'PY'
import os, sys
one = os.urandom(1024)
for d in range(100):
    os.makedirs(os.path.join(sys.argv[1], str(d)))
    for f in range(100):
        with open(os.path.join(sys.argv[1], str(d), str(f)), "wb") as out:
            out.write(one)
PY
sync

# ---- the plain peer: "recv PORT DIR N" takes N connections at once, each
# into its own file, 256 KiB a read, and prints its CPU seconds at the end;
# "gather PORT DIR N" does so writing whole blocks of 256 KiB (and the
# rest at the end); "send PORT FILE N" sends FILE over N connections at
# once.
cat >"$work/peer.cpp" <<'CPP'
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
static const size_t kBlock = 262144;
static sockaddr_in address(int port) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}
static void receiveInto(int c, std::string path, bool gather) {
    int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<char> buffer(kBlock);
    size_t filled = 0;
    for (ssize_t n; (n = read(c, buffer.data() + filled, kBlock - filled)) > 0;) {
        filled += n;
        if (gather && filled < kBlock) continue;
        if (write(out, buffer.data(), filled) != (ssize_t)filled) std::exit(1);
        filled = 0;
    }
    if (filled > 0 && write(out, buffer.data(), filled) != (ssize_t)filled) std::exit(1);
    close(out);
    close(c);
}
static void sendFile(int port, const char* file) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = address(port);
    if (connect(s, (sockaddr*)&a, sizeof a) != 0) std::exit(1);
    int in = open(file, O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(kBlock);
    for (ssize_t n; (n = read(in, buffer.data(), kBlock)) > 0;)
        for (ssize_t done = 0, w; done < n; done += w)
            if ((w = write(s, buffer.data() + done, n - done)) <= 0) std::exit(1);
    close(in);
    close(s);
}
int main(int argc, char** argv) {
    int port = atoi(argv[2]), n = atoi(argv[4]);
    std::vector<std::thread> threads;
    if (std::string(argv[1]) == "send") {
        for (int i = 0; i < n; ++i) threads.emplace_back(sendFile, port, argv[3]);
    } else {
        int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), on = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a = address(port);
        if (bind(s, (sockaddr*)&a, sizeof a) != 0 || listen(s, 128) != 0) return 1;
        std::printf("ready\n");
        std::fflush(stdout);
        for (int i = 0; i < n; ++i) {
            int c = accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
            threads.emplace_back(receiveInto, c, std::string(argv[3]) + "/recv." + std::to_string(i),
                                 std::string(argv[1]) == "gather");
        }
    }
    for (std::thread& t : threads) t.join();
    if (std::string(argv[1]) != "send") {
        rusage u;
        getrusage(RUSAGE_SELF, &u);
        std::fprintf(stderr, "%.3f\n", u.ru_utime.tv_sec + u.ru_stime.tv_sec +
                                           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6);
    }
    return 0;
}
CPP
c++ -O2 -pthread -o "$work/peer" "$work/peer.cpp"

# ---- the runs; each prints its seconds; results gather in $work/results
# as "row side seconds"
rss_before=$(rss_kb "$daemon_pid")
echo "$rss_before" >"$work/rss"
( while kill -0 "$daemon_pid" 2>/dev/null; do rss_kb "$daemon_pid" >>"$work/rss" 2>/dev/null; sleep 0.05; done ) &
sampler=$!
clear_spool() { find "$spool" -mindepth 1 -maxdepth 1 -exec rm -rf {} +; sync; }

plain_streams() {  # N FILE [recv|gather] -> seconds
    local n=$1 file=$2 how=${3:-recv} p t0 t1
    p=$(free_port)
    mkdir -p "$spool/plain"
    mkfifo "$work/ready.$p"
    "$work/peer" "$how" "$p" "$spool/plain" "$n" >"$work/ready.$p" 2>"$work/recv.cpu" &
    local receiver=$!
    read -r _ <"$work/ready.$p"
    t0=$(now)
    "$work/peer" send "$p" "$file" "$n"
    wait "$receiver"
    t1=$(now)
    echo "$t1 - $t0" | bc -l
}

run_clients() {  # N FILE: N clients at once, each into its own session
    local i pids=()
    for i in $(seq "$1"); do
        client --session "c$i" --upload "$2=data.bin" &
        pids+=($!)
    done
    # a refused upload would make a fast row: the bench stops instead
    for i in "${pids[@]}"; do wait "$i" || exit 1; done
}
daemon_clients() { seconds_of run_clients "$@"; }  # N FILE -> seconds

tar_socat() {
    local p t0 t1
    p=$(free_port)
    mkdir -p "$spool/untar"
    ( socat -u "TCP-LISTEN:$p,reuseaddr,bind=127.0.0.1" - | tar x -C "$spool/untar" ) &
    local receiver=$!
    for _ in $(seq 100); do ss -ltn | grep -q ":$p " && break; sleep 0.02; done
    t0=$(now)
    tar c -C "$work/small" . | socat -u - "TCP:127.0.0.1:$p"
    wait "$receiver"
    t1=$(now)
    echo "$t1 - $t0" | bc -l
}

daemon_small() { seconds_of run_small; }
run_small() { client --session small --upload "$work/small" || exit 1; }

# ROW SIDE COMMAND...: the command's figure into the results; a failing
# command ends the bench
record() {
    local figure
    figure=$("${@:3}")
    echo "$1 $2 $figure" >>"$work/results"
}

one_pair() {  # ROW: runs plain then daemon, or the other way round
    local row=$1 order=$2 side
    for side in $order; do
        clear_spool
        case "$row/$side" in
            stream/plain) record stream plain plain_streams 1 "$work/big.bin"
                          record cpu plain cat "$work/recv.cpu" ;;
            stream/gather) record stream gather plain_streams 1 "$work/big.bin" gather
                           record cpu gather cat "$work/recv.cpu" ;;
            stream/daemon) local c0 c1
                           c0=$(cpu_ticks "$daemon_pid")
                           record stream daemon daemon_clients 1 "$work/big.bin"
                           c1=$(cpu_ticks "$daemon_pid")
                           record cpu daemon bc -l <<<"($c1 - $c0) / $tick" ;;
            clients*/plain) record "$row" plain plain_streams "${row#clients}" "$work/part.bin" ;;
            clients*/gather) record "$row" gather plain_streams "${row#clients}" "$work/part.bin" gather ;;
            clients*/daemon) record "$row" daemon daemon_clients "${row#clients}" "$work/part.bin" ;;
            small/plain) record small plain tar_socat ;;
            small/daemon) record small daemon daemon_small ;;
        esac
    done
    clear_spool
}

for r in $(seq "$runs"); do
    # each side takes each place in turn: the one after a big write of
    # another meets that write's dirty pages
    case $((r % 3)) in
        1) order="plain gather daemon" ;;
        2) order="daemon plain gather" ;;
        0) order="gather daemon plain" ;;
    esac
    for row in ${ROWS:-stream clients1 clients4 clients16 small}; do one_pair "$row" "$order"; done
done
kill "$sampler" 2>/dev/null; wait "$sampler" 2>/dev/null || true
rss_max=$(sort -n "$work/rss" | tail -1)

# ---- the table: rates from seconds (CPU: seconds per GiB)
awk -v mib="$mib" -v cmib="$client_mib" -v before="$rss_before" -v max="$rss_max" \
    -v load="$(cut -d' ' -f1-3 /proc/loadavg)" -v runs="$runs" '
function amount(row) {
    if (row == "stream") return mib;
    if (row == "small") return 10000;
    if (row == "cpu") return mib / 1024;
    return substr(row, 8) * cmib;
}
{ v = amount($1) / $3; if ($1 == "cpu") v = $3 / amount($1); n[$1, $2]++; val[$1, $2, n[$1, $2]] = v }
function sorted(row, side,   i, j, t, k) {
    k = n[row, side];
    for (i = 1; i <= k; i++) s[i] = val[row, side, i];
    for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (s[j] < s[i]) { t = s[i]; s[i] = s[j]; s[j] = t }
    return k;
}
function median(k) { return k % 2 ? s[(k + 1) / 2] : (s[k / 2] + s[k / 2 + 1]) / 2 }
END {
    split("stream clients1 clients4 clients16 small cpu", rows, " ");
    names["stream"] = sprintf("one stream of %d MiB (MiB/s)", mib);
    names["clients1"] = sprintf("1 client of %d MiB (MiB/s)", cmib);
    names["clients4"] = sprintf("4 clients of %d MiB (MiB/s)", cmib);
    names["clients16"] = sprintf("16 clients of %d MiB (MiB/s)", cmib);
    names["small"] = "10,000 files of 1 KiB (files/s)";
    names["cpu"] = "CPU seconds per GiB (lower is better)";
    printf "%-38s %10s %10s %10s %10s %7s\n", "", "daemon min", "median", "peer min", "median", "ratio";
    for (r = 1; r <= 6; r++) {
        row = rows[r];
        if (!((row, "daemon") in n)) continue;
        k = sorted(row, "daemon"); dmin = s[1]; dmed = median(k);
        k = sorted(row, "plain"); pmin = s[1]; pmed = median(k);
        printf "%-38s %10.1f %10.1f %10.1f %10.1f %7.2f\n", names[row], dmin, dmed, pmin, pmed, dmed / pmed;
        if (!((row, "gather") in n)) continue;
        k = sorted(row, "gather"); gmin = s[1]; gmed = median(k);
        printf "%-38s %10s %10s %10.1f %10.1f %7.2f\n", "  against 256 KiB blocks gathered", "", "", gmin, gmed,
               dmed / gmed;
    }
    printf "pairs: %d, load at the end: %s\n", runs, load;
    printf "daemon RSS growth: %.1f MiB (%d -> %d KiB)\n", (max - before) / 1024, before, max;
    printf "goals: stream >= 0.9, 16 clients >= 0.8, small files >= 0.8, CPU <= 1.3, RSS < 32 MiB\n";
}' "$work/results"
