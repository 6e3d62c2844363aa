#!/bin/sh
# Chinese typed through a real input method (fcitx5 with its pinyin engine and Qt 6 front end) lands in
# the name field and the memo as typed text does: what the form then holds is read from its draft.
# Runs on an X server; the input method runs on a session bus of its own.
set -u
program=$1
work=$(mktemp -d) || exit 1
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
export XDG_RUNTIME_DIR="$work/runtime" QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME/fcitx5"
# English keys, and pinyin one Ctrl+Space away.
cat >"$XDG_CONFIG_HOME/fcitx5/profile" <<'PROFILE'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
PROFILE

. "$(dirname "$0")/x11.sh"
# A line of the form's draft (1: the name field, 31: the memo's first line), as UTF-8.
line_of_draft() { sed -n "$1p" "$XDG_STATE_HOME"/qelvane/draft-*.si 2>/dev/null | tr -d '\r' | iconv -f GBK -t UTF-8; }

fcitx5 --replace >"$work/fcitx5.log" 2>&1 &
im=$!
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; kill $im 2>/dev/null; rm -rf "$work"' EXIT
wait_for 'dbus-send --session --print-reply --dest=org.fcitx.Fcitx5 /controller org.fcitx.Fcitx.Controller1.State >/dev/null 2>&1' ||
    fail "the input method did not start"

"$program" >"$work/program.log" 2>&1 &
pid=$!
wait_for '[ -n "$(main_window)" ]' 60 || fail "the window did not open"
xdotool windowfocus --sync "$(main_window)"
# Pinyin on for the field with the focus, once the window has met the input method (state 2: active).
pinyin_on() { fcitx5-remote -o >/dev/null 2>&1; [ "$(fcitx5-remote 2>/dev/null)" = 2 ]; }
# The name field has the focus at start: "beijing", and Space takes the first candidate.
wait_for pinyin_on 10 || fail "the input method does not reach the window"
xdotool type --delay 100 beijing
xdotool key space
wait_for '[ "$(line_of_draft 1)" = "北京" ]' 5 || fail "the name field holds '$(line_of_draft 1)'"
echo "name field: $(line_of_draft 1)"

# Into the memo (clicked at its middle), two words one after the other.
eval "$(xdotool getwindowgeometry --shell "$(main_window)")"
xdotool mousemove $((X + 300)) $((Y + 480)) click 1
wait_for pinyin_on 10 || fail "the input method does not reach the memo"
xdotool type --delay 100 zhuyao
xdotool key space
xdotool type --delay 100 chengjiu
xdotool key space
wait_for '[ "$(line_of_draft 31)" = "主要成就" ]' 5 || fail "the memo holds '$(line_of_draft 31)'"
echo "memo: $(line_of_draft 31)"
