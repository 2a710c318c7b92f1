#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes spindrake-client(1): the client's --help turned into the page body,
# put in place of @HELP@ in the template.
# Usage: make-client-page.sh CLIENT AWK TEMPLATE OUTPUT
set -eu
client=$1 awk_script=$2 template=$3 output=$4
help=$(mktemp) body=$(mktemp)
trap 'rm -f "$help" "$body" "$output.tmp"' EXIT
# not a pipe: sh has no pipefail, and a failing client must fail the build
"$client" --help >"$help"
awk -f "$awk_script" "$help" >"$body"
awk -v body="$body" '$0 == "@HELP@" { while ((getline line < body) > 0) print line; next } { print }' "$template" >"$output.tmp"
mv "$output.tmp" "$output"
