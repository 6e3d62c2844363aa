#!/bin/sh
# A throw-away PostgreSQL server for the tests: its data and its socket in one folder, reachable only
# through the Unix socket in that folder (no TCP), so servers of several build folders never collide.
#   pgserver.sh start DIR   stops a server left in DIR by a killed run, then creates and starts a fresh one
#   pgserver.sh stop DIR    stops the server and removes DIR
# The tests reach it as postgresql://qelvane@/postgres?host=DIR (trust authentication, user qelvane);
# the user qelvane_password must give the password "right-password", for the tests of a wrong one.
# As root the server runs as the postgres user, which then owns DIR.
set -eu

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

what=$1 dir=$2
case "$dir" in
/*) ;;
*) fail "the server's folder must be an absolute path: $dir" ;;
esac

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bindir/initdb" ] || fail "PostgreSQL is not installed (package postgresql; scripts/setup.sh installs it)"

# Runs a server program as the user the server runs as.
as_server() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

stop_server() {
    if [ -f "$dir/data/postmaster.pid" ]; then
        # An immediate stop: the data is thrown away anyway; ignore a server that is already gone.
        as_server "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
}

case "$what" in
start)
    stop_server
    mkdir -p "$dir"
    chmod 700 "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    as_server "$bindir/initdb" -D "$dir/data" -U qelvane --auth=trust --encoding=UTF8 --locale=C.UTF-8 \
        --no-sync >"$dir/initdb.log" 2>&1 || {
        cat "$dir/initdb.log" >&2
        fail "initdb failed"
    }
    as_server sh -c "sed -i '1i local all qelvane_password scram-sha-256' '$dir/data/pg_hba.conf'"
    # No TCP at all; durability is not needed for data that is removed after the run.
    as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses= -c unix_socket_directories=$dir -c fsync=off -c synchronous_commit=off \
-c full_page_writes=off -c max_connections=200" start >/dev/null || {
        cat "$dir/server.log" >&2
        fail "the server did not start"
    }
    as_server "$bindir/pg_isready" -q -h "$dir" -U qelvane -d postgres || fail "the server does not answer"
    as_server "$bindir/psql" -q -h "$dir" -U qelvane -d postgres \
        -c "CREATE ROLE qelvane_password LOGIN CREATEDB PASSWORD 'right-password'" >/dev/null ||
        fail "cannot create the user with a password"
    echo "PostgreSQL server on the socket in $dir"
    ;;
stop)
    stop_server
    echo "PostgreSQL server in $dir stopped"
    ;;
*) fail "unknown command $what" ;;
esac
