#!/usr/bin/env bash
# The intake server against its own work without HTTP: 10,000 distinct expert files submitted to one
# server process on an SQLite store, 64 at a time on loopback by a bounded client, against the same
# reading, check and storing with a receipt done in-process on as many threads as the server's workers;
# and the 99th percentile of a submission's time at 64 clients. Each runs several times, alternately;
# the medians are compared.
#
# Usage: bench/serve/compare_serve.sh [BUILD_DIR] [RUNS]
# With RESULTS set to a file, the medians are also written there as "name<TAB>value<TAB>unit" lines.
set -euo pipefail
build=${1:-build}
runs=${2:-3}
server="$build/panel/serve/qelvane-panel-serve"
panel="$build/panel/cli/qelvane-panel"
load="$build/panel/serve/tests/qelvane-serve-load"
for program in "$server" "$panel" "$load"; do
    [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 2; }
done
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
count=10000 workers=4

work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/web"
echo '<!DOCTYPE html><title>表格</title>' >"$work/web/index.html"

for i in $(seq "$runs"); do
    db="$work/http$i.sqlite"
    code=$("$panel" invite --db "$db" 基准 | sed -n 's/^代码：//p')
    "$server" --db "$db" --web "$work/web" --listen 127.0.0.1:0 --metrics 127.0.0.1:0 --workers "$workers" \
        --submissions-per-minute 0 2>"$work/server$i.log" &
    pid=$!
    port=
    for _ in $(seq 100); do
        port=$(sed -n 's/.*在 127\.0\.0\.1:\([0-9]*\) 收件.*/\1/p' "$work/server$i.log")
        [ -n "$port" ] && break
        sleep 0.1
    done
    [ -n "$port" ] || { cat "$work/server$i.log" >&2; exit 1; }
    timeout 600 "$load" send "http://127.0.0.1:$port/p/$code/submissions" "$count" 64 "$work/receipts" >"$work/send$i"
    kill "$pid"
    wait "$pid" || true
    pid=
    sed -n 's/^elapsed_ms\t//p' "$work/send$i" >>"$work/http"
    sed -n 's/^p99_ms\t//p' "$work/send$i" >>"$work/p99"
    sed -n 's/^p50_ms\t//p' "$work/send$i" >>"$work/p50"
    timeout 600 "$load" inprocess "$work/inprocess$i.sqlite" "$count" "$workers" | sed -n 's/^elapsed_ms\t//p' >>"$work/inprocess"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
http_ms=$(median <"$work/http")
inprocess_ms=$(median <"$work/inprocess")
p99_ms=$(median <"$work/p99")
p50_ms=$(median <"$work/p50")
echo "10,000 submissions: over HTTP $http_ms ms, in-process $inprocess_ms ms; at 64 clients p50 $p50_ms ms, p99 $p99_ms ms"
if [ -n "${RESULTS:-}" ]; then
    printf 'serve_http_10000\t%s\tms\nserve_inprocess_10000\t%s\tms\nserve_p99_64_clients\t%s\tms\nserve_p50_64_clients\t%s\tms\n' \
        "$http_ms" "$inprocess_ms" "$p99_ms" "$p50_ms" >>"$RESULTS"
fi
