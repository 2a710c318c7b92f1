#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Every manual page renders without a warning of groff (-ww) and man.
# Usage: check-pages.sh PAGE...
status=0
for page in "$@"; do
	warnings=$( { groff -ww -z -man -Tutf8 "$page" && MANWIDTH=80 man --warnings -l "$page" >/dev/null; } 2>&1)
	if [ -n "$warnings" ]; then
		echo "$page:"; echo "$warnings"; status=1
	fi
done
exit $status
