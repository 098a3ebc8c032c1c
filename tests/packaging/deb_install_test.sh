#!/usr/bin/env bash
# Installs the .deb into this machine with dpkg, cleans a page with the
# installed program driven from a pipe, and purges the package again so
# that the machine is left as it was. Needs root; skipped (77) without it,
# and when a quellmark package is installed already, which it leaves alone.
# Usage: deb_install_test.sh PACKAGE_DIR
source "$(dirname "$0")/common.sh"
debs=("$1"/quellmark_*.deb)
[ -f "${debs[0]}" ] || fail "no .deb in $1"

if [ "$(id -u)" -ne 0 ]; then
	echo "SKIP: installing a package needs root"
	exit 77
fi

# Test runs of other checkouts on this machine take turns.
exec 9>/run/lock/quellmark-deb-test.lock
flock -w 300 9 || fail "another test run holds the package lock"

if dpkg -s quellmark >/dev/null 2>&1; then
	echo "SKIP: a quellmark package is installed already; leaving it alone"
	exit 77
fi

# dpkg refuses to run while apt or dpkg elsewhere holds its lock; wait.
RunDpkg()
{
	local tries=0 output
	until output=$(dpkg "$@" 2>&1); do
		if ! echo "$output" | grep -q 'lock' || [ $((tries += 1)) -gt 60 ]; then
			echo "$output" >&2
			return 1
		fi
		sleep 1
	done
}

work=$(mktemp -d)
Clean()
{
	RunDpkg --purge quellmark || echo "could not purge quellmark" >&2
	rm -rf "$work"
}
trap Clean EXIT

RunDpkg -i "${debs[0]}" || fail "dpkg -i failed"
[ -x /usr/bin/quellmark ] || fail "dpkg -i put no /usr/bin/quellmark in place"

page='<p><span lang="ja">Hello</span> <span class="k">kept</span></p>\n<P><SPAN LANG=EN>two</SPAN></P>\n'
cleaned='<p>Hello <span class="k">kept</span></p>\n<P>two</P>\n'
printf "$page" >"$work/page.html"
# y accepts the disclaimer, x is the key the closing prompt waits for.
printf 'yx' >"$work/keys"
report=$(cd "$work" && /usr/bin/quellmark page.html <keys) || fail "quellmark exited with $?"
echo "$report" | grep -qx 'FILE : page.html' || fail "no FILE line in: $report"
echo "$report" | grep -qx '2 tags have been removed\.' || fail "no count line in: $report"
cmp "$work/page.html" <(printf "$cleaned") || fail "cleaned page is: $(od -c "$work/page.html")"
cmp "$work/page.bak" <(printf "$page") || fail "page.bak is not the previous page"
[ ! -e "$work/page.tmp" ] || fail "page.tmp was left behind"

trap - EXIT
Clean
[ ! -e /usr/bin/quellmark ] || fail "/usr/bin/quellmark stayed after dpkg --purge"
! dpkg -s quellmark >/dev/null 2>&1 || fail "quellmark is still registered with dpkg"
echo "deb install: page cleaned by /usr/bin/quellmark, package purged"
