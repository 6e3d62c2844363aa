#!/usr/bin/env bash
# The panel's batch work on generated expert files, each figure against its physical limit in the same
# run: checking 10,000 files against just reading them (same file layer, same threads), adding them to
# a new store against the check alone and against inserting the same rows with SQLite alone
# (panel_insert_rows, its own timing of the inserts), and the booklet's peak memory for 1,000 experts
# against 10.
# Each program runs several times, alternately; the medians are compared.
#
# Usage: bench/panel/compare_panel.sh [BUILD_DIR] [RUNS]
# With RESULTS set to a file, the medians are also written there as "name<TAB>value<TAB>unit" lines.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
runs=${2:-3}
panel="$build/panel/cli/qelvane-panel"
reader="$build/bench/panel/panel_read_files"
inserter="$build/bench/panel/panel_insert_rows"
launch="$build/bench/app/bench_app_launch"
for program in "$panel" "$reader" "$inserter" "$launch"; do
    [ -x "$program" ] || { echo "missing $program: build the benchmarks first" >&2; exit 2; }
done
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/generate_si.py" "$work/files" 10000 --large 5 --broken 20
python3 "$here/generate_si.py" "$work/ten" 10 --large 0 --broken 0 --subfolders 1
python3 "$here/generate_si.py" "$work/thousand" 1000 --large 0 --broken 0 --subfolders 1 --seed 2
"$panel" add --db "$work/ten.sqlite" "$work/ten" >/dev/null
"$panel" add --db "$work/thousand.sqlite" "$work/thousand" >/dev/null

# "wall_ms peak_kib" of one run of a command line, its output and exit status discarded (the check
# exits 2 for the broken files among them).
measure() { "$launch" /bin/sh -c '"$@" >/dev/null 2>&1; exit 0' sh "$@" | cut -d' ' -f1,2; }

# Once each first, so that every file is in the page cache.
"$reader" "$work/files" >/dev/null
"$panel" check --format=json "$work/files" >/dev/null 2>&1 || true
# The rows the inserts copy: the store's own, of the same files.
"$panel" add --db "$work/rows.sqlite" "$work/files" >/dev/null
for i in $(seq "$runs"); do
    measure "$reader" "$work/files" >>"$work/read"
    measure "$panel" check --format=json "$work/files" >>"$work/check"
    measure "$panel" add --db "$work/new$i.sqlite" "$work/files" >>"$work/add"
    "$inserter" "$work/rows.sqlite" "$work/bare$i.sqlite" >>"$work/insert"
    measure "$panel" booklet --db "$work/ten.sqlite" -o "$work/ten.pdf" >>"$work/booklet10"
    measure "$panel" booklet --db "$work/thousand.sqlite" -o "$work/thousand.pdf" >>"$work/booklet1000"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
read_ms=$(cut -d' ' -f1 "$work/read" | median)
check_ms=$(cut -d' ' -f1 "$work/check" | median)
add_ms=$(cut -d' ' -f1 "$work/add" | median)
insert_ms=$(median <"$work/insert")
memory10=$(cut -d' ' -f2 "$work/booklet10" | median)
memory1000=$(cut -d' ' -f2 "$work/booklet1000" | median)

if [ -n "${RESULTS:-}" ]; then
    printf 'panel_read_10000\t%s\tms\npanel_check_10000\t%s\tms\npanel_add_10000\t%s\tms\n' \
        "$read_ms" "$check_ms" "$add_ms" >>"$RESULTS"
    printf 'panel_insert_10000\t%s\tms\n' "$insert_ms" >>"$RESULTS"
    printf 'panel_booklet_memory_10\t%s\tKiB\npanel_booklet_memory_1000\t%s\tKiB\n' \
        "$memory10" "$memory1000" >>"$RESULTS"
fi

awk -v r="$read_ms" -v c="$check_ms" -v a="$add_ms" -v s="$insert_ms" -v m10="$memory10" -v m1000="$memory1000" -v runs="$runs" 'BEGIN {
    printf "10,000 generated files, median of %d runs each\n", runs
    printf "  read only  %8.0f ms\n", r
    printf "  check      %8.0f ms   ratio to reading %.2f (limit 2)\n", c, c / r
    printf "  add        %8.0f ms   ratio to checking %.2f (limit 2)\n", a, a / c
    printf "  insert     %8.0f ms   the same rows, SQLite alone; adding is %.2f of it (limit 1.3)\n", s, a / s
    printf "  booklet peak memory: 10 experts %d KiB, 1,000 experts %d KiB, ratio %.2f (limit 1.3)\n", m10, m1000, m1000 / m10
    ok = c / r <= 2 && a / c <= 2 && a / s <= 1.3 && m1000 / m10 <= 1.3
    print ok ? "PASS" : "FAIL"
    exit ok ? 0 : 1
}'
