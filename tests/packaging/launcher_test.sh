#!/usr/bin/env bash
# The installed desktop launcher, started the way a desktop starts it (gio,
# which runs Terminal=true entries in a terminal) on a virtual X display:
# HTML files dropped onto it reach the program as its arguments and are
# cleaned once the disclaimer is answered; started with no files it opens
# the file dialog.
# Usage: launcher_test.sh CMAKE BUILD_DIR
source "$(dirname "$0")/common.sh"
cmake=$1 build=$2

scratch=$(mktemp -d)
xvfb=
Stop()
{
	[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
	wait 2>/dev/null
	rm -rf "$scratch"
}
trap Stop EXIT

root=$scratch/root
DESTDIR=$root "$cmake" --install "$build" --prefix /usr >/dev/null
entry=$root/usr/share/applications/quellmark.desktop

Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$scratch/display" 2>/dev/null &
xvfb=$!
Await()
{
	local what=$1
	shift
	for _ in $(seq 600); do
		"$@" && return 0
		sleep 0.05
	done
	fail "timed out waiting for $what"
}
Await "Xvfb" test -s "$scratch/display"
display=:$(cat "$scratch/display")

# What a desktop session would pass on, and no more.
LaunchEntry()
{
	env -i DISPLAY="$display" HOME="$scratch" LANG=C.UTF-8 \
		PATH="$root/usr/bin:/usr/bin:/bin" XDG_DATA_DIRS="$root/usr/share:/usr/share" \
		gio launch "$@" || fail "gio launch failed"
}
Launch()
{
	LaunchEntry "$entry" "$@"
}
X()
{
	DISPLAY=$display xdotool "$@"
}

# The terminal that the launch opened, the program in it, and its keys.
TerminalWindow()
{
	window=$(X search --class xterm 2>/dev/null | head -n 1) && [ -n "$window" ]
}
ProgramIn()
{
	terminal=$(X getwindowpid "$window" 2>/dev/null) &&
		program=$(pgrep -P "$terminal" -x quellmark | head -n 1) && [ -n "$program" ]
}
Type()
{
	X windowfocus --sync "$window"
	X type "$1"
}
# Ended, also when nobody has reaped it yet.
Gone()
{
	local state
	state=$(sed -n 's/^.*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null || true)
	[ -z "$state" ] || [ "$state" = Z ]
}
# The closing wait throws away keys typed before its prompt, so the key is
# typed again until the program has ended.
Close()
{
	for _ in $(seq 10); do
		Type x
		for _ in $(seq 20); do
			Gone "$program" && return 0
			sleep 0.05
		done
	done
	fail "the program did not end at a key"
}

# Drops pages onto a launcher entry: the program in the terminal it opens
# gets the command line expected ('|' between arguments) and is answered Y.
Drop()
{
	local launcher=$1 expected=$2 arguments
	shift 2
	LaunchEntry "$launcher" "$@"
	Await "the terminal" TerminalWindow
	Await "the program" ProgramIn
	arguments=$(tr '\0' '|' <"/proc/$program/cmdline")
	[ "$arguments" = "$expected" ] || fail "the program got the arguments $arguments"
	sleep 0.3
	Type y
}

# Two pages dropped onto the launcher.
page='<p><span lang="ja">Hello</span></p>\n'
printf "$page" >"$scratch/a.html"
printf "$page" >"$scratch/b b.htm"
Drop "$entry" "quellmark|$scratch/a.html|$scratch/b b.htm|" "$scratch/a.html" "$scratch/b b.htm"
Await "the cleaned pages" test -e "$scratch/a.bak" -a -e "$scratch/b b.bak"
cmp "$scratch/a.html" <(printf '<p>Hello</p>\n') || fail "a.html was not cleaned"
Gone "$program" && fail "the program ended before its closing prompt was answered"
Close
Await "the terminal to close" Gone "$terminal"

# The whole-tag action as a desktop runs it on pages dropped onto it: its
# Exec in place of the entry's. A page whose tag goes on over a line end,
# which the line scan leaves, is cleaned.
action=$scratch/action.desktop
actionExec=$(DesktopValue "$entry" Exec 'Desktop Action whole-tags')
awk -v exec="$actionExec" '
	/^\[/ { inside = $0 == "[Desktop Entry]" }
	!inside { exit }
	/^Actions=/ { next }
	/^Exec=/ { $0 = "Exec=" exec }
	{ print }' "$entry" >"$action"
printf "<p><span lang=EN-US style='a:b;\r\nc:d'>Hi</span></p>\r\n" >"$scratch/word.htm"
Drop "$action" "quellmark|--all|$scratch/word.htm|" "$scratch/word.htm"
Await "the cleaned page" test -e "$scratch/word.bak"
cmp "$scratch/word.htm" <(printf '<p>Hi</p>\r\n') || fail "word.htm was not cleaned"
Close
Await "the terminal to close" Gone "$terminal"

# Started with nothing dropped: the dialog opens.
Launch
Await "the terminal" TerminalWindow
Await "the program" ProgramIn
sleep 0.3
Type y
DialogWindow()
{
	dialog=$(X search --name '^Quellmark: Select HTML Files$' 2>/dev/null | head -n 1) &&
		[ -n "$dialog" ]
}
Await "the file dialog" DialogWindow
chooser=$(pgrep -P "$program" | head -n 1)
[ -n "$chooser" ] || fail "the dialog is no child of the program"
# A dialog ended by a signal is no choice of the user's: the program says
# so and asks for the names in the terminal, where an empty line cancels
# and the next key ends the closing wait.
kill "$chooser"
for _ in $(seq 10); do
	X windowfocus --sync "$window"
	X key Return
	for _ in $(seq 20); do
		Gone "$program" && break 2
		sleep 0.05
	done
done
Gone "$program" || fail "the program did not end after the dialog was ended"
echo "launcher: dropped files cleaned, also by the whole-tag action; bare start opened the dialog"
