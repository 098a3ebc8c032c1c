#!/usr/bin/env bash
# The launcher's PNG icons and the Windows .ico in the repository are what
# the icon generator draws now: a changed picture must be drawn again for
# both, so that the two programs never show different icons.
# Usage: icons_test.sh PYTHON SOURCE_DIR
source "$(dirname "$0")/common.sh"
python=$1 resources=$2/resources

fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
"$python" "$resources/make_icon.py" --ico "$fresh/quellmark.ico" --png-dir "$fresh/hicolor"
cmp "$fresh/quellmark.ico" "$resources/quellmark.ico" ||
	fail "resources/quellmark.ico is not what make_icon.py draws; run it again"
diff -r "$fresh/hicolor" "$resources/hicolor" ||
	fail "resources/hicolor is not what make_icon.py draws; run it with --png-dir resources/hicolor"
echo "icons: up to date"
