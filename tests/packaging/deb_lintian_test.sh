#!/usr/bin/env bash
# lintian finds nothing in the .deb, down to its pedantic checks, except
# the tags explained below.
# Usage: deb_lintian_test.sh PACKAGE_DIR
source "$(dirname "$0")/common.sh"
debs=("$1"/quellmark_*.deb)
[ -f "${debs[0]}" ] || fail "no .deb in $1"

# binary-has-unneeded-section: the .comment section holds the compiler's
# version string, a few dozen bytes. Debian's own packaging tools strip it;
# the strip CPack runs keeps it. It does no harm.
explained=binary-has-unneeded-section

status=0
report=$(lintian --display-info --pedantic --fail-on error,warning,info,pedantic \
	--suppress-tags "$explained" "${debs[0]}" 2>&1) || status=$?
report=$(echo "$report" | grep -v '^running with root privileges' || true)
[ "$status" -eq 0 ] && [ -z "$report" ] || fail "lintian (status $status): $report"
echo "lintian: clean"
