#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The thread-safety marks of core are seen by clang: a guarded field
# touched without its lock (or a REQUIRES helper called so) must not
# compile with -Wthread-safety, and the same with the lock held must.
# Usage: check.sh CLANG++ SOURCE_DIR; exit 77 (skipped) without clang.
set -u
compiler=$1 src=$2 dir=$(dirname "$0")
command -v "$compiler" >/dev/null 2>&1 || { echo "no $compiler"; exit 77; }
compile() {
  "$compiler" -std=c++17 -fsyntax-only -Wthread-safety -Werror -I"$src" "$@" "$dir/Guarded.cpp" 2>&1
}
out=$(compile) || { echo "the locked uses were refused:"; echo "$out"; exit 1; }
for fault in UNLOCKED_WRITE UNLOCKED_CALL UNLOCKED_READ_RECURSIVE; do
  if out=$(compile -D$fault); then
    echo "$fault compiled: the analysis does not see the marks"; exit 1
  fi
  echo "$out" | grep -q "requires holding mutex" || { echo "$fault: unexpected error:"; echo "$out"; exit 1; }
done
echo "ok"
