# Helpers for the packaging tests: each test sources this file.
set -euo pipefail

fail()
{
	echo "FAIL: $*" >&2
	exit 1
}

# Every regular file below root, relative to it, sorted.
ListFiles()
{
	(cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

# The files a Linux install puts below its prefix, sorted.
ExpectedFiles()
{
	LC_ALL=C sort "$(dirname "${BASH_SOURCE[0]}")/installed_files.txt"
}

# The value of key in a group of a desktop entry ([Desktop Entry] unless
# a third argument names another).
DesktopValue()
{
	awk -v group="[${3:-Desktop Entry}]" -v key="$2=" '
		/^\[/ { inside = $0 == group; next }
		inside && index($0, key) == 1 { print substr($0, length(key) + 1); exit }' "$1"
}

# "WIDTHxHEIGHT" of a PNG image, from its header; fails for anything else.
PngSize()
{
	local signature
	signature=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
	[ "$signature" = 89504e470d0a1a0a ] || fail "$1 is no PNG image"
	local width height
	width=$(od -An -tu4 --endian=big -j16 -N4 "$1" | tr -d ' ')
	height=$(od -An -tu4 --endian=big -j20 -N4 "$1" | tr -d ' ')
	echo "${width}x${height}"
}
