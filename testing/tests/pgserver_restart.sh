#!/bin/sh
# The server script starts over a server that a killed run left running, and over one killed mid-run.
#   pgserver_restart.sh PGSERVER_SH DIR
set -eu
script=$1 dir=$2
fail() {
    echo "FAIL: $*" >&2
    sh "$script" stop "$dir" >/dev/null 2>&1 || true
    exit 1
}
answers() { psql -X -q -t -A "postgresql://qelvane@/postgres?host=$dir" -c 'SELECT 42' 2>/dev/null; }

sh "$script" start "$dir" >/dev/null || fail "first start"
first=$(head -n 1 "$dir/data/postmaster.pid")
sh "$script" start "$dir" >/dev/null || fail "start over a running server"
[ "$(answers)" = 42 ] || fail "no answer after the second start"
case "$(ps -o stat= -p "$first" || true)" in
"" | Z*) ;;
*) fail "the first server ($first) still runs" ;;
esac

kill -9 "$(head -n 1 "$dir/data/postmaster.pid")"
sh "$script" start "$dir" >/dev/null || fail "start over a killed server"
[ "$(answers)" = 42 ] || fail "no answer after a start over a killed server"

sh "$script" stop "$dir" >/dev/null || fail "stop"
[ ! -e "$dir" ] || fail "$dir is left behind"
echo "restarts cleanly"
