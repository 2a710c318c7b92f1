#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Times one data burn on a Spindrake server: uploads a directory tree into
a new session over the command protocol (not timed), then sends
burnSession and prints the seconds until its final reply. A medium type
(DVD+RW, ...) makes it a DVD burn.

    bench/burn.py PORT DIR [MEDIUM]
"""
import os
import socket
import sys
import time


def main():
    port, top = int(sys.argv[1]), sys.argv[2]
    sock = socket.create_connection(("127.0.0.1", port))
    sock.sendall(b"KVXP\n")
    stream = sock.makefile("rb")

    def final():
        while True:
            line = stream.readline().decode("latin-1").rstrip("\n")
            if not line:
                raise SystemExit("connection closed")
            if line.startswith("OK ") or line.startswith("ERR "):
                return line

    def command(text):
        sock.sendall(text.encode() + b"\n")
        answer = final()
        if not answer.startswith("OK"):
            raise SystemExit(f"{text}: {answer}")
        return answer

    final()  # greeting
    command("setProtocol 4")
    command("newSession")
    for base, _dirs, files in os.walk(top):
        for name in files:
            path = os.path.join(base, name)
            rel = os.path.relpath(path, top)
            size = os.path.getsize(path)
            sock.sendall(f"putFile {rel} {size} 644 1000000000\n".encode())
            with open(path, "rb") as f:
                while chunk := f.read(1 << 20):
                    sock.sendall(chunk)
            answer = final()
            if not answer.startswith("OK"):
                raise SystemExit(f"putFile {rel}: {answer}")
    if len(sys.argv) > 3:
        command("setMedium " + sys.argv[3])
    start = time.monotonic()
    command("burnSession")
    print(f"{time.monotonic() - start:.2f}")


main()
