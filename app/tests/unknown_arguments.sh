#!/bin/sh
# Arguments the program does not take are named on one line of standard error, and the window opens
# all the same: the program is still running when it is stopped after a moment.
program=$1
runtime=$(mktemp -d) || exit 1
trap 'rm -rf "$runtime"' EXIT
failed=0
check() {
    expected=$1
    shift
    out=$(env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" XDG_STATE_HOME="$runtime" timeout 2 "$program" "$@" 2>&1 >/dev/null)
    status=$?
    lines=$(printf '%s\n' "$out" | grep -c '^qelvane: ')
    printf '%s -> status %s: %s\n' "$*" "$status" "$out"
    if [ "$status" -ne 124 ] || [ "$lines" -ne 1 ] || ! printf '%s\n' "$out" | grep -q -- "$expected"; then
        echo "FAILED: $*"
        failed=1
    fi
}
check 'unknown option "--help"' --help
check 'unknown option "-x"' -x
check 'too many arguments' a.si b.si
exit $failed
