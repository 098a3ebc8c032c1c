#!/usr/bin/env bash
# The launcher's desktop entry passes the freedesktop validator and takes
# dropped HTML files: it lists text/html, passes the files on with a file
# field code, and runs in a terminal, where the prompts are shown. Its
# action runs the same with --all.
# Usage: desktop_entry_test.sh ENTRY
source "$(dirname "$0")/common.sh"
entry=$1

report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"

DesktopValue "$entry" MimeType | tr ';' '\n' | grep -qx text/html ||
	fail "entry does not take text/html"
DesktopValue "$entry" Exec | grep -Eq ' %[FU]$' ||
	fail "Exec passes no dropped files on"
[ "$(DesktopValue "$entry" Terminal)" = true ] || fail "entry does not run in a terminal"

# The second action: the same with the whole-tag scan.
DesktopValue "$entry" Actions | tr ';' '\n' | grep -qx whole-tags ||
	fail "entry lists no whole-tags action"
[ "$(DesktopValue "$entry" Exec 'Desktop Action whole-tags')" = "quellmark --all %F" ] ||
	fail "the whole-tags action does not run quellmark --all on the dropped files"
[ -n "$(DesktopValue "$entry" Name 'Desktop Action whole-tags')" ] || fail "the action has no name"
echo "desktop entry: valid, with the whole-tag action"
