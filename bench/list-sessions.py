#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The client side of bench/list-sessions.sh over the command protocol.

    list-sessions.py PORT USER PASSWORD make N   opens and closes N sessions
    list-sessions.py PORT USER PASSWORD time N   sends listSessions N times
                                                 (pipelined, 100 at a time)
                                                 and prints the microseconds
                                                 per call and the ids of one
"""
import socket
import sys
import time


def main():
    port, user, password, mode, count = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
    sock = socket.create_connection(("127.0.0.1", port))
    sock.sendall(b"KVXP\n")
    stream = sock.makefile("rb")

    def final():
        lines = []
        while True:
            line = stream.readline().decode("latin-1").rstrip("\n")
            if not line:
                raise SystemExit("connection closed")
            if line.startswith("OK") or line.startswith("ERR "):
                return line, lines
            lines.append(line)

    def command(text):
        sock.sendall(text.encode() + b"\n")
        answer, lines = final()
        if not answer.startswith("OK"):
            raise SystemExit(f"{text}: {answer}")
        return lines

    final()  # greeting
    command("setProtocol 4")
    command(f"login {user} {password}")
    if mode == "make":
        for i in range(count):
            command(f"newSession s{i}")
            command("closeSession")
        return
    batch = b"listSessions\n" * 100
    ids = []
    start = time.monotonic()
    for _ in range(count // 100):
        sock.sendall(batch)
        for _ in range(100):
            answer, ids = final()
            if not answer.startswith("OK"):
                raise SystemExit(f"listSessions: {answer}")
    seconds = time.monotonic() - start
    print(f"{seconds * 1e6 / (count // 100 * 100):.1f} {len(ids)}")


main()
