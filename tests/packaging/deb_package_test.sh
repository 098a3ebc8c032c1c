#!/usr/bin/env bash
# Builds the .deb from the build tree, as the README tells, and checks what
# dpkg will see: the control fields and every file in the package.
# Usage: deb_package_test.sh CPACK BUILD_DIR OUTPUT_DIR
source "$(dirname "$0")/common.sh"
cpack=$1 build=$2 out=$3

rm -rf "$out"
log=$("$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$out" 2>&1) || fail "cpack: $log"
debs=("$out"/quellmark_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single quellmark .deb: $log"
deb=${debs[0]}

Field()
{
	dpkg-deb --field "$deb" "$1"
}
[ "$(Field Package)" = quellmark ] || fail "package name is $(Field Package)"
[ "$(Field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture $(Field Architecture)"
Field Depends | grep -Eq '(^|, )libc6 \(>= [0-9.]+\)' || fail "Depends lacks libc6: $(Field Depends)"
[ "$(Field Recommends)" = zenity ] || fail "Recommends is '$(Field Recommends)', not zenity"
[ -n "$(Field Section)" ] && [ -n "$(Field Maintainer)" ] || fail "Section or Maintainer missing"
[ "$(Field Description | wc -l)" -gt 2 ] || fail "description has no extended text"

contents=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | LC_ALL=C sort)
diff -u <(ExpectedFiles) <(echo "$contents") || fail "package files differ from the list"
owners=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv | awk '{ print $2 }' | sort -u)
[ "$owners" = root/root ] || fail "package files are owned by $owners"
echo "deb package: $deb"
