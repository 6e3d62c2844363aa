#!/usr/bin/env bash
# Adding generated files to a new store on a PostgreSQL server against its floor measured in the same
# run: psql's \copy of the same rows (the store's own, exported from a store made of the same files) into
# a new database with the same schema. A throw-away server on a Unix socket (testing/pgserver.sh); the
# two are run alternately and their medians compared.
#
# Usage: bench/panel/compare_server.sh [BUILD_DIR] [RUNS] [FILES]
# With RESULTS set to a file, the medians are also written there as "name<TAB>value<TAB>unit" lines.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
runs=${2:-3}
files=${3:-10000}
panel="$build/panel/cli/qelvane-panel"
launch="$build/bench/app/bench_app_launch"
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
for program in "$panel" "$launch" "$bindir/psql"; do
    [ -x "$program" ] || { echo "missing $program: build the benchmarks first (psql: package postgresql)" >&2; exit 2; }
done
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

work=$(mktemp -d)
# Short: a Unix socket's path holds at most 107 bytes.
server=/tmp/qelvane-bench-pg-$$
trap 'sh "$here/../../testing/pgserver.sh" stop "$server" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
sh "$here/../../testing/pgserver.sh" start "$server" >/dev/null
psql() { "$bindir/psql" -q -X -v ON_ERROR_STOP=1 -h "$server" -U qelvane "$@"; }
address() { echo "postgresql://qelvane@/$1?host=$server"; }

python3 "$here/generate_si.py" "$work/files" "$files" --large 0 --broken 20 --seed 5
mkdir -p "$work/none"
chmod -R a+rX "$work"

# "wall_ms" of one run; the program's output and exit status are discarded.
measure() { "$launch" /bin/sh -c '"$@" >/dev/null 2>&1; exit 0' sh "$@" | cut -d' ' -f1; }

# The rows the copies load: the store's own, of the same files.
psql -d postgres -c "CREATE DATABASE rows"
"$panel" add --db "$(address rows)" "$work/files" >/dev/null
columns=$(psql -d rows -At -c "SELECT string_agg(column_name, ', ' ORDER BY ordinal_position) FROM information_schema.columns WHERE table_name = 'expert_file'")
psql -d rows -c "\\copy (SELECT $columns FROM expert_file) TO '$work/files.csv' WITH (FORMAT csv)"
psql -d rows -c "\\copy fault TO '$work/faults.csv' WITH (FORMAT csv)"

# Once first, so that every file is in the page cache.
cat "$work"/files/*/*.si "$work"/files/*.si >/dev/null 2>&1 || true
for i in $(seq "$runs"); do
    psql -d postgres -c "CREATE DATABASE added$i" -c "CREATE DATABASE copied$i"
    measure "$panel" add --db "$(address "added$i")" "$work/files" >>"$work/add"
    # The same schema, made by the program on no files, then the rows by psql alone.
    "$panel" add --db "$(address "copied$i")" "$work/none" >/dev/null
    measure "$bindir/psql" -q -X -v ON_ERROR_STOP=1 -h "$server" -U qelvane -d "copied$i" \
        -c "\\copy expert_file ($columns) FROM '$work/files.csv' WITH (FORMAT csv)" \
        -c "\\copy fault FROM '$work/faults.csv' WITH (FORMAT csv)" >>"$work/copy"
    added=$(psql -d "added$i" -At -c "SELECT COUNT(*) FROM expert_file")
    copied=$(psql -d "copied$i" -At -c "SELECT COUNT(*) FROM expert_file")
    [ "$added" = "$copied" ] || { echo "FAIL: the add wrote $added rows, the copy $copied" >&2; exit 1; }
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
add_ms=$(median <"$work/add")
copy_ms=$(median <"$work/copy")
if [ -n "${RESULTS:-}" ]; then
    printf 'server_add_%s\t%s\tms\nserver_copy_%s\t%s\tms\n' "$files" "$add_ms" "$files" "$copy_ms" >>"$RESULTS"
fi
awk -v a="$add_ms" -v c="$copy_ms" -v n="$files" -v runs="$runs" 'BEGIN {
    printf "%d generated files to a new store on PostgreSQL, median of %d runs each\n", n, runs
    printf "  add        %8.0f ms\n", a
    printf "  psql \\copy %8.0f ms   the same rows; adding is %.2f of it\n", c, a / c
}'
