#!/usr/bin/env bash
# Builds the Windows .zip from a cross build tree, as the README tells, and
# checks what a user unpacks: quellmark.exe and README.txt in one folder and
# nothing else, a read-me in plain ASCII with CR LF line ends, and a
# program that needs no DLL beyond those every Windows has.
# Usage: zip_package_test.sh CPACK BUILD_DIR OUTPUT_DIR OBJDUMP
source "$(dirname "$0")/common.sh"
cpack=$1 build=$2 out=$3 objdump=$4

rm -rf "$out"
log=$("$cpack" --config "$build/CPackConfig.cmake" -G ZIP -B "$out" 2>&1) || fail "cpack: $log"
zips=("$out"/quellmark-*-win64.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || fail "cpack made no single quellmark .zip: $log"
zip=${zips[0]}
folder=$(basename "$zip" .zip)

contents=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
expected=$(printf '%s/README.txt\n%s/quellmark.exe\n' "$folder" "$folder")
[ "$contents" = "$expected" ] || fail "the .zip holds: $contents"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked"
readme=$unpacked/$folder/README.txt
LC_ALL=C grep -q '[^[:print:][:space:]]' "$readme" && fail "README.txt holds bytes beyond ASCII"
[ "$(tr -cd '\n' <"$readme" | wc -c)" -gt 10 ] || fail "README.txt is too short to help"
[ "$(tr -cd '\n' <"$readme" | wc -c)" = "$(grep -c $'\r$' "$readme")" ] ||
	fail "README.txt has a line end that is not CR LF"
[ "$(tail -c 2 "$readme" | od -An -tx1 | tr -d ' \n')" = 0d0a ] || fail "README.txt does not end its last line"

exe=$unpacked/$folder/quellmark.exe
"$objdump" -f "$exe" | grep -q 'file format pei-x86-64' || fail "quellmark.exe is no 64-bit Windows program"
# The DLLs of Windows itself; a compiler runtime DLL would be missing on a
# fresh machine.
system='^(kernel32|user32|comdlg32|msvcrt|advapi32|shell32|gdi32|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
for dll in $("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z'); do
	[[ $dll =~ $system ]] || fail "quellmark.exe needs $dll, which Windows does not bring"
done
echo "zip package: $zip"
