#!/usr/bin/env bash
# Installs the build into a scratch root, as a package build does, and
# checks every file that lands there: nothing missing, nothing extra, each
# one whole and with the right permissions, and the desktop entry naming
# the program and the icon that were installed beside it.
# Usage: install_tree_test.sh CMAKE BUILD_DIR SOURCE_DIR
source "$(dirname "$0")/common.sh"
cmake=$1 build=$2 source=$3

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root "$cmake" --install "$build" --prefix /usr >/dev/null
usr=$root/usr

diff -u <(ExpectedFiles) <(ListFiles "$usr") || fail "installed files differ from the list"

cmp "$usr/bin/quellmark" "$build/quellmark" || fail "installed program is not the one built"
[ "$(stat -c %a "$usr/bin/quellmark")" = 755 ] || fail "program is not mode 755"
for f in $(ExpectedFiles | grep -v '^bin/'); do
	[ "$(stat -c %a "$usr/$f")" = 644 ] || fail "$f is not mode 644"
done

# Compressed documents: intact, and without name or time stamp in the gzip
# header, so that a rebuild gives the same bytes.
for f in share/man/man1/quellmark.1.gz share/doc/quellmark/changelog.gz; do
	gzip -t "$usr/$f" || fail "$f is no intact gzip file"
	[ "$(od -An -tx1 -j3 -N5 "$usr/$f" | tr -d ' \n')" = 0000000000 ] ||
		fail "$f has a name or time stamp in its gzip header"
done
gzip -dc "$usr/share/man/man1/quellmark.1.gz" | head -n 1 | grep -q '^\.TH QUELLMARK 1 ' ||
	fail "manual page does not begin with its title line"
gzip -dc "$usr/share/doc/quellmark/changelog.gz" | head -n 1 |
	grep -q '^quellmark (.*) unstable; urgency=' || fail "changelog has no Debian header line"

entry=$usr/share/applications/quellmark.desktop
cmp "$entry" "$source/packaging/quellmark.desktop" || fail "desktop entry differs from its source"
program=$(DesktopValue "$entry" Exec)
program=${program%% *}
[ -x "$usr/bin/$program" ] || fail "desktop entry starts $program, which was not installed"
icon=$(DesktopValue "$entry" Icon)
shopt -s nullglob
icons=("$usr"/share/icons/hicolor/*/apps/"$icon".png)
[ ${#icons[@]} -gt 0 ] || fail "desktop entry shows icon $icon, which was not installed"

# Each icon has the size its folder promises.
for png in "$usr"/share/icons/hicolor/*/apps/*.png; do
	folder=$(basename "$(dirname "$(dirname "$png")")")
	[ "$(PngSize "$png")" = "$folder" ] || fail "$png is $(PngSize "$png"), not $folder"
done
echo "install tree: $(ExpectedFiles | wc -l) files checked"
