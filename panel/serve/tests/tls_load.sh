#!/bin/sh
# Through real TLS: Debian's nginx with the shipped site (a self-signed certificate made here) in front of
# two intake server processes on one PostgreSQL store; 10,000 submissions at 64 at a time by the bounded
# client; one process killed with SIGKILL midway. Every acknowledged submission must be in the store once,
# with the sent bytes' hash, and nothing may be stored twice.
#   tls_load.sh SERVER PANEL LOAD SITE
# The store's server is QELVANE_TEST_PG (the test run's PostgreSQL fixture).
set -eu
server=$1 panel=$2 load=$3 site=$4
count=${QELVANE_LOAD_COUNT:-10000}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ -n "${QELVANE_TEST_PG:-}" ] || fail "QELVANE_TEST_PG is not set (the test needs the qelvane_pg fixture)"
work=$(mktemp -d)
database="tls_load_$$"
pids=
cleanup() {
    for p in $pids; do kill -9 "$p" 2>/dev/null || true; done
    [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
    psql -q "$QELVANE_TEST_PG" -c "DROP DATABASE IF EXISTS $database WITH (FORCE)" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# A port nobody listens on, for nginx.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

psql -q "$QELVANE_TEST_PG" -c "CREATE DATABASE $database" || fail "cannot make the database"
socket_folder=${QELVANE_TEST_PG##*host=}
db="postgresql://qelvane@/$database?host=$socket_folder"
code=$("$panel" invite --db "$db" 负载 | sed -n 's/^代码：//p')
[ -n "$code" ] || fail "no invitation was made"

mkdir "$work/web"
echo '<!DOCTYPE html><title>表格</title>' >"$work/web/index.html"
start_server() {
    QT_QPA_PLATFORM=offscreen "$server" --db "$db" --web "$work/web" --listen 127.0.0.1:0 --metrics 127.0.0.1:0 \
        --trusted-proxy 127.0.0.1 --submissions-per-minute 0 >/dev/null 2>"$work/server$1.log" &
    echo $!
}
port_of() { sed -n "s/.*在 127\.0\.0\.1:\([0-9]*\) 收件，\/metrics 在 127\.0\.0\.1:\([0-9]*\)。.*/\\$2/p" "$work/server$1.log"; }
first=$(start_server 1)
second=$(start_server 2)
pids="$first $second"
for _ in $(seq 100); do
    [ -n "$(port_of 1 1)" ] && [ -n "$(port_of 2 1)" ] && break
    sleep 0.1
done
[ -n "$(port_of 1 1)" ] && [ -n "$(port_of 2 1)" ] || { cat "$work"/server*.log >&2; fail "the servers did not start"; }

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost \
    -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1 || fail "openssl could not make a certificate"
tls_port=$(free_port)
plain_port=$(free_port)
sed -e "s#server 127.0.0.1:8081 #server 127.0.0.1:$(port_of 1 1) #" -e "s#server 127.0.0.1:8082 #server 127.0.0.1:$(port_of 2 1) #" \
    -e "s#listen 443 ssl http2;#listen 127.0.0.1:$tls_port ssl http2;#" -e "s#listen 80;#listen 127.0.0.1:$plain_port;#" \
    -e '/listen \[::\]/d' -e 's#server_name panel.example.org;#server_name localhost;#' \
    -e "s#/etc/ssl/qelvane-panel/fullchain.pem#$work/cert.pem#" -e "s#/etc/ssl/qelvane-panel/privkey.pem#$work/key.pem#" \
    -e "s#/var/log/nginx/qelvane-panel.log#$work/access.log#" "$site" >"$work/site.conf"
grep -q "127.0.0.1:$tls_port ssl" "$work/site.conf" || fail "the site's listen line was not found"
cat >"$work/nginx.conf" <<CONF
pid $work/nginx.pid;
error_log $work/error.log;
worker_processes 2;
events { worker_connections 1024; }
http {
    client_body_temp_path $work/body;
    proxy_temp_path $work/proxy;
    fastcgi_temp_path $work/fastcgi;
    uwsgi_temp_path $work/uwsgi;
    scgi_temp_path $work/scgi;
    include $work/site.conf;
}
CONF
nginx -p "$work" -c "$work/nginx.conf" || { cat "$work/error.log" >&2; fail "nginx did not start"; }

# Plain HTTP only redirects to TLS.
[ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$plain_port/p/$code/")" = 301 ] || fail "port 80 does not redirect"

timeout 300 "$load" send "https://localhost:$tls_port/p/$code/submissions" "$count" 64 "$work/receipts" "$work/cert.pem" \
    >"$work/send.log" 2>&1 &
client=$!
# Midway: the first process is killed once it has stored a share of the submissions.
metrics_port=$(port_of 1 2)
for _ in $(seq 600); do
    stored=$(curl -s "http://127.0.0.1:$metrics_port/metrics" | sed -n 's/^qelvane_submissions_total{verdict="passed"} //p')
    [ "${stored:-0}" -ge 1500 ] && break
    sleep 0.05
done
kill -9 "$first"
echo "killed the first server after it stored ${stored:-0}"
status=0
wait "$client" || status=$?
cat "$work/send.log"
[ "$status" -eq 0 ] || fail "the client did not get a receipt for every submission"
"$load" verify "$db" "$work/receipts" "$count" || fail "the store does not hold every acknowledged submission once"
# The access log of nginx holds neither codes nor receipts.
! grep -q "$code" "$work/access.log" || fail "nginx's access log holds the invitation's code"
echo "passed"
