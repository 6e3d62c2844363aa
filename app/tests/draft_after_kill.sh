#!/bin/sh
# The program is killed with SIGKILL while a name is being typed into it; the next start offers what was
# typed, and Yes puts it back into the form, which keeps it in a draft of its own. Runs on an X server.
set -u
program=$1
work=$(mktemp -d) || exit 1
pid=
typist=
trap '[ -n "$pid" ] && kill -9 $pid 2>/dev/null; [ -n "$typist" ] && kill $typist 2>/dev/null; rm -rf "$work"' EXIT
export XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR"
drafts="$XDG_STATE_HOME/qelvane"
typed=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ

. "$(dirname "$0")/x11.sh"
drafts() { ls "$drafts" 2>/dev/null | grep '^draft-.*\.si$'; }
# The first line of a draft: the name field.
name_in() { head -n 1 "$drafts/$1" | tr -d '\r'; }

"$program" >"$work/first.log" 2>&1 &
pid=$!
wait_for '[ -n "$(main_window)" ]' 60 || fail "the window did not open"
xdotool windowfocus --sync "$(main_window)"
# The name field has the focus at start; the keys (one every 75 ms) go on while the program is killed.
xdotool type --delay 150 "$typed" &
typist=$!
sleep 2.5
kill -9 $pid
wait $pid 2>/dev/null
pid=
kill $typist 2>/dev/null
typist=
[ "$(drafts | wc -l)" -eq 1 ] || fail "one draft expected after the kill"
left=$(drafts)
kept=$(name_in "$left")
echo "typed before the kill, as the draft holds it: $kept"
# At most a second behind: of the keys typed in 2.5 s, those up to 1.5 s are there.
[ ${#kept} -ge 12 ] || fail "the draft holds too little: '$kept'"
[ ${#kept} -lt ${#typed} ] || fail "the typing had ended before the kill"
case $typed in "$kept"*) ;; *) fail "the draft holds '$kept', which was not typed" ;; esac

"$program" >"$work/second.log" 2>&1 &
pid=$!
# The question is the window beside the main one; Enter takes its default, "是".
wait_for '[ -n "$(box)" ]' 60 || fail "no question at the second start"
# Restored: this run's draft holds the name, and the left one is gone.
restored() { [ "$(drafts | wc -l)" -eq 1 ] && [ "$(drafts)" != "$left" ]; }
for attempt in 1 2 3; do
    xdotool windowfocus --sync "$(box)" key Return
    wait_for restored 5 && break
done
restored || fail "the restored form keeps no draft"
[ "$(name_in "$(drafts)")" = "$kept" ] || fail "restored '$(name_in "$(drafts)")' instead of '$kept'"
[ "$(shown | wc -l)" -eq 1 ] || fail "the question is still open"
echo "restored: $kept"
