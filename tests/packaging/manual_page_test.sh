#!/usr/bin/env bash
# The manual page renders without a single warning, both as groff checks
# it and as man formats it for an 80-column terminal (where overlong lines
# and bad breaks show up).
# Usage: manual_page_test.sh PAGE
source "$(dirname "$0")/common.sh"
page=$1

Render()
{
	local errors
	errors=$("$@" 2>&1 >/dev/null) || fail "$* failed: $errors"
	[ -z "$errors" ] || fail "$* warns: $errors"
}

Render groff -man -ww -z "$page"
Render groff -man -ww -z -Tutf8 -rLL=80n "$page"
Render groff -man -ww -z -Tutf8 -rLL=65n "$page"

# Every section a reader looks for is there.
for section in NAME SYNOPSIS DESCRIPTION FILES MESSAGES "EXIT STATUS" EXAMPLES; do
	grep -Eq "^\.SH \"?$section\"?\$" "$page" || fail "no $section section"
done
echo "manual page: renders cleanly"
