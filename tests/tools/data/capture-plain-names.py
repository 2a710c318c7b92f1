#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes plain-names.txt: the plain ISO 9660 names genisoimage gives the
names below with the options the server always passes, as its own
directory records hold them. Each file holds its own name and each
directory a file "f" holding the directory's name, so every record is
traced back to its source name by its contents, also where the tool
numbered names that map alike.

    tests/tools/data/capture-plain-names.py > tests/tools/data/plain-names.txt
"""
import os
import subprocess
import sys
import tempfile

FILES = [
    "my-file.txt", "my_long_file_name.txt", "UPPER.TXT", "mixed Case.Html", "noext", ".hidden",
    "trailing.", "a.", "a.b.", "a.b..", ".a.", "...", ".a.b", "a..b", "c..x", "ab.c.d.e.f",
    "dir.with.dots", "two.dots.tar.gz", "file.tar.gz", "file.ps.gz", ".tar.gz", "b.tar.gz.",
    "y.tar.gz.tar.gz", "zz.tar.gz.txt", "x.tgz.gz", "f.tar.Z", "f2.TAR.GZ", "f4.PS.GZ", "x.tar.bz2",
    "e.cpio.gz", "semi;colon.txt", "x~y+z=w.c", "#hash.txt", "ñame.txt", "ÄÖÜ ß.txt", "éé",
    "0123456789012345678901234567890", "abcdefghijklmnopqrstuvwxyz012345",
    "a_very_long_file_name_that_exceeds_thirty_one_characters.txt",
    "123456789012345678901234567890123.d", "abcdefghijklmnopqrstuvwxyz01234.c",
    "ab.cdefghijklmnopqrstuvwxyz0123456789", "q.1234567890123456789012345678901",
    "a.verylongextension", "base_twenty_chars_xx.extension_twenty_ch",
    "b16_sixteen_char.extension_twenty_ch", "b10_ten_ch.extension_twenty_ch_plus_more",
    "AZaz09_!$%&'()*,-:<>?@[]^`{|}~\"=+#;\\.t",
    # names that map alike: the tool numbers all but one
    "a-b.txt", "a_b.txt", "a b.txt", "A-B.txt",
    "abcdefghijklmnopqrstuvwxyz0123456789a.txt", "abcdefghijklmnopqrstuvwxyz0123456789b.txt",
    "01234567890123456789012345678901",
]
DIRECTORIES = [
    "sub dir", "deep.dir.name", "d.d.d", ".hiddendir", "dir.", "d.e.", "dd..", "dir.tar.gz",
    "a_directory_name_that_is_longer_than_thirty_one", "dir_thirty_two_characters_long_x",
    "base_twenty_chars_xx.extension_twenty_ch.d",
    # alike
    "d-1", "d 1", "d_1",
]
OPTIONS = ["-disable-deep-relocation", "-follow-links", "-full-iso9660-filenames"]


def records(iso, path):
    """The identifiers of the directory records of path (isoinfo -l)."""
    out = subprocess.run(["isoinfo", "-i", iso, "-l"], check=True, capture_output=True).stdout
    found, current = [], None
    for line in out.decode("latin-1").splitlines():
        if line.startswith("Directory listing of "):
            current = line[len("Directory listing of "):]
        elif current == path and "]" in line:
            name = line.split("]", 1)[1].strip()
            if name not in (".", ".."):
                found.append(name)
    return found


def contents(iso, path):
    return subprocess.run(["isoinfo", "-i", iso, "-x", path], check=True, capture_output=True).stdout


def main():
    with tempfile.TemporaryDirectory() as work:
        tree = os.path.join(work, "tree").encode()
        os.mkdir(tree)
        for name in FILES:
            with open(os.path.join(tree, name.encode()), "wb") as f:
                f.write(name.encode())
        for name in DIRECTORIES:
            os.mkdir(os.path.join(tree, name.encode()))
            with open(os.path.join(tree, name.encode(), b"f"), "wb") as f:
                f.write(name.encode())
        iso = os.path.join(work, "plain.iso")
        subprocess.run(["genisoimage", "-quiet", *OPTIONS, "-o", iso, tree], check=True)
        version = subprocess.run(["genisoimage", "-version"], capture_output=True).stdout.decode().strip()
        print(f"# {version}, options {' '.join(OPTIONS)}")
        print("# kind<TAB>source name<TAB>the identifier of its directory record")
        lines = []
        for identifier in records(iso, "/"):
            directory = ";" not in identifier
            path = "/" + identifier + ("/F.;1" if directory else "")
            source = contents(iso, path).decode()
            lines.append(f"{'directory' if directory else 'file'}\t{source}\t{identifier}")
        for line in sorted(lines):
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
