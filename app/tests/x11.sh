# Helpers of the tests that drive the real program on an X server; sourced, with $work set.

# Tries the command every 0.1 s for up to $2 seconds (20 when not given).
wait_for() {
    tries=0
    until eval "$1"; do
        tries=$((tries + 1))
        [ $tries -gt $((${2:-20} * 10)) ] && return 1
        sleep 0.1
    done
}
# The windows of the program that are on the screen: the main window, and a box while one is open.
shown() { xdotool search --onlyvisible --name '^Qelvane$' 2>/dev/null; }
main_window() {
    for w in $(shown); do
        case $(xdotool getwindowgeometry "$w") in *"Geometry: 713x620"*) echo "$w" ;; esac
    done
}
box() {
    for w in $(shown); do
        case $(xdotool getwindowgeometry "$w") in *"Geometry: 713x620"*) ;; *) echo "$w" ;; esac
    done
}
fail() {
    echo "FAILED: $*"
    for w in $(shown); do xdotool getwindowgeometry "$w"; done
    cat "$work"/*.log
    exit 1
}
