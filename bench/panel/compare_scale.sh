#!/usr/bin/env bash
# The panel at scale, each figure beside its floor measured in the same run, the programs run alternately
# and their medians compared:
#   - checking SMALL files on 15 threads against `xargs -P15 cat` of the same files;
#   - adding SMALL and LARGE files to a new store against `sqlite3 .import` of the same rows and against
#     the one-thread Python peer (peer_add.py), and the growth exponent from the two sizes;
#   - adding LARGE files on the threads the program chooses (as many as its writer takes files from)
#     against adding them on fifteen: the wall and the CPU time;
#   - adding the LARGE folder again, nothing changed, against `find -printf` of the same files' size and
#     time (three pairs in each run) and against the peer's re-scan;
#   - the peak memory of the large add: resident and anonymous (the store's mapped pages are not the
#     program's own cost).
# It also proves that the speed changes nothing: the table after adding the folder again is the same CSV
# as after the first add, the table of the small add on one thread is the same CSV as on fifteen, and the
# peer's store holds for every file what the program's holds (same_rows.py). A difference fails the run.
#
# Usage: bench/panel/compare_scale.sh [BUILD_DIR] [RUNS] [SMALL] [LARGE]
# With RESULTS set to a file, the medians are also written there as "name<TAB>value<TAB>unit" lines.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
runs=${2:-3}
small=${3:-10000}
large=${4:-50000}
panel="$build/panel/cli/qelvane-panel"
launch="$build/bench/app/bench_app_launch"
for program in "$panel" "$launch" /usr/bin/sqlite3; do
    [ -x "$program" ] || { echo "missing $program: build the benchmarks first (sqlite3: package sqlite3)" >&2; exit 2; }
done
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
threads=15

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/generate_si.py" "$work/small" "$small" --large 0 --broken 20 --seed 3
python3 "$here/generate_si.py" "$work/large" "$large" --large 0 --broken 20 --seed 4

# "wall_ms peak_kib cpu_ms anon_kib" of one run; the program's output and exit status are discarded.
measure() { "$launch" /bin/sh -c '"$@" >/dev/null 2>&1; exit 0' sh "$@"; }
# The same for a program that exits 0, run in the measured process itself, so that its memory is seen.
measure_own() { "$launch" /bin/sh -c 'exec "$@" >/dev/null 2>&1' sh "$@"; }
# The floor of a check: the same files read by as many processes as threads (FOLDER, files per process).
printf '%s\n' "find \"\$1\" -name '*.si' -print0 | xargs -0 -P$threads -n \"\$2\" cat >/dev/null" >"$work/cat_all.sh"

# The rows the imports copy: the store's own tables, of the same files, as CSV.
for size in small large; do
    "$panel" add --db "$work/rows_$size.sqlite" "$work/$size" >/dev/null
    sqlite3 "$work/rows_$size.sqlite" .schema >"$work/schema.sql"
    sqlite3 -csv "$work/rows_$size.sqlite" "SELECT * FROM expert_file" >"$work/files_$size.csv"
    sqlite3 -csv "$work/rows_$size.sqlite" "SELECT * FROM fault" >"$work/faults_$size.csv"
done
import_rows() {
    rm -f "$2"*
    measure_own /usr/bin/sqlite3 "$2" "PRAGMA journal_mode = WAL;" ".read $work/schema.sql" ".mode csv" \
        ".import $work/files_$1.csv expert_file" ".import $work/faults_$1.csv fault"
}
per_process=$(((small + threads - 1) / threads))

# Once each first, so that every file is in the page cache.
/bin/sh "$work/cat_all.sh" "$work/small" "$per_process"
/bin/sh "$work/cat_all.sh" "$work/large" "$per_process"
"$panel" check --format=json "$work/small" >/dev/null 2>&1 || true
for i in $(seq "$runs"); do
    measure "$panel" check --format=json --threads="$threads" "$work/small" >>"$work/check"
    measure_own /bin/sh "$work/cat_all.sh" "$work/small" "$per_process" >>"$work/cat"
    for size in small large; do
        rm -f "$work/new_$size.sqlite"* "$work/peer_$size.sqlite"*
        measure_own "$panel" add --db "$work/new_$size.sqlite" "$work/$size" >>"$work/add_$size"
        if [ "$size" = large ]; then
            rm -f "$work/all_threads.sqlite"*
            measure_own "$panel" add --threads="$threads" --db "$work/all_threads.sqlite" "$work/large" >>"$work/add_all_threads"
        fi
        import_rows "$size" "$work/import_$size.sqlite" >>"$work/import_$size"
        measure_own python3 "$here/peer_add.py" "$work/peer_$size.sqlite" "$work/$size" >>"$work/peer_$size"
    done
    # Again, nothing changed: the program and the stat floor three times in turn (each takes a fraction
    # of a second, which other work on the machine disturbs most), then the peer.
    "$panel" table --db "$work/new_large.sqlite" -o "$work/before.csv" >/dev/null
    for _ in 1 2 3; do
        measure_own "$panel" add --db "$work/new_large.sqlite" "$work/large" >>"$work/rescan"
        measure_own /usr/bin/find "$work/large" -name '*.si' -printf '%s %T@ %p\n' >>"$work/find"
    done
    measure_own python3 "$here/peer_add.py" --rescan "$work/peer_large.sqlite" "$work/large" >>"$work/peer_rescan"
    "$panel" table --db "$work/new_large.sqlite" -o "$work/after.csv" >/dev/null
    cmp -s "$work/before.csv" "$work/after.csv" ||
        { echo "FAIL: adding the unchanged folder again changed the table" >&2; exit 1; }
done

# One thread, fifteen and the threads the program chooses give the same table; the peer read every file
# as the program did.
rm -f "$work/one.sqlite"*
"$panel" add --threads=1 --db "$work/one.sqlite" "$work/small" >/dev/null
"$panel" table --db "$work/one.sqlite" -o "$work/one.csv" >/dev/null
"$panel" table --db "$work/new_small.sqlite" -o "$work/chosen.csv" >/dev/null
cmp -s "$work/one.csv" "$work/chosen.csv" ||
    { echo "FAIL: adding on one thread and on the threads chosen gave different tables" >&2; exit 1; }
"$panel" table --db "$work/all_threads.sqlite" -o "$work/fifteen.csv" >/dev/null
"$panel" table --db "$work/new_large.sqlite" -o "$work/chosen.csv" >/dev/null
cmp -s "$work/fifteen.csv" "$work/chosen.csv" ||
    { echo "FAIL: adding on fifteen threads and on the threads chosen gave different tables" >&2; exit 1; }
for size in small large; do
    python3 "$here/same_rows.py" "$work/new_$size.sqlite" "$work/peer_$size.sqlite" ||
        { echo "FAIL: the peer's store and the program's differ ($size)" >&2; exit 1; }
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { cut -d' ' -f"$1" "$work/$2" | median; }
check_ms=$(field 1 check)
cat_ms=$(field 1 cat)
add_small=$(field 1 add_small)
add_large=$(field 1 add_large)
import_small=$(field 1 import_small)
import_large=$(field 1 import_large)
peer_small=$(field 1 peer_small)
peer_large=$(field 1 peer_large)
rescan_ms=$(field 1 rescan)
find_ms=$(field 1 find)
peer_rescan_ms=$(field 1 peer_rescan)
add_cpu=$(field 3 add_large)
all_threads_ms=$(field 1 add_all_threads)
all_threads_cpu=$(field 3 add_all_threads)
peer_cpu=$(field 3 peer_large)
add_rss=$(field 2 add_large)
add_anon=$(field 4 add_large)
exponent=$(awk -v a="$add_small" -v b="$add_large" -v s="$small" -v l="$large" 'BEGIN { printf "%.3f", log(b / a) / log(l / s) }')

if [ -n "${RESULTS:-}" ]; then
    {
        printf 'scale_check_%s\t%s\tms\nscale_cat_%s\t%s\tms\n' "$small" "$check_ms" "$small" "$cat_ms"
        printf 'scale_add_%s\t%s\tms\nscale_add_%s\t%s\tms\n' "$small" "$add_small" "$large" "$add_large"
        printf 'scale_import_%s\t%s\tms\nscale_import_%s\t%s\tms\n' "$small" "$import_small" "$large" "$import_large"
        printf 'scale_peer_%s\t%s\tms\nscale_peer_%s\t%s\tms\n' "$small" "$peer_small" "$large" "$peer_large"
        printf 'scale_add_growth_exponent\t%s\tx\n' "$exponent"
        printf 'scale_add_%s_cpu\t%s\tms\nscale_add_%s_threads%s\t%s\tms\nscale_add_%s_threads%s_cpu\t%s\tms\n' \
            "$large" "$add_cpu" "$large" "$threads" "$all_threads_ms" "$large" "$threads" "$all_threads_cpu"
        printf 'scale_rescan_%s\t%s\tms\nscale_find_%s\t%s\tms\nscale_peer_rescan_%s\t%s\tms\n' \
            "$large" "$rescan_ms" "$large" "$find_ms" "$large" "$peer_rescan_ms"
        printf 'scale_add_%s_resident\t%s\tKiB\nscale_add_%s_anonymous\t%s\tKiB\n' "$large" "$add_rss" "$large" "$add_anon"
    } >>"$RESULTS"
fi

awk -v runs="$runs" -v s="$small" -v l="$large" -v t="$threads" -v c="$check_ms" -v k="$cat_ms" \
    -v as="$add_small" -v al="$add_large" -v is="$import_small" -v il="$import_large" -v ps="$peer_small" \
    -v pl="$peer_large" -v e="$exponent" -v r="$rescan_ms" -v f="$find_ms" -v pr="$peer_rescan_ms" \
    -v ac="$add_cpu" -v pc="$peer_cpu" -v rss="$add_rss" -v anon="$add_anon" -v at="$all_threads_ms" \
    -v atc="$all_threads_cpu" 'BEGIN {
    printf "generated files, median of %d interleaved runs each\n", runs
    printf "  check %d on %d threads  %8.0f ms   xargs -P%d cat %6.0f ms   ratio %.2f (limit 2)\n", s, t, c, t, k, c / k
    printf "  add %d        %8.0f ms   sqlite3 .import %6.0f ms   ratio %.2f   Python peer %6.0f ms   ratio %.2f\n", s, as, is, as / is, ps, as / ps
    printf "  add %d        %8.0f ms   sqlite3 .import %6.0f ms   ratio %.2f (limit 3)   Python peer %6.0f ms   ratio %.2f (limit 0.5)\n", l, al, il, al / il, pl, al / pl
    printf "  growth of add from %d to %d: exponent %.3f (limit 1.05)\n", s, l, e
    printf "  cpu of add %d: %.0f ms, the peer %.0f ms\n", l, ac, pc
    printf "  add %d on the threads it chooses %.0f ms, cpu %.0f ms; on %d threads %.0f ms, cpu %.0f ms; ratios %.2f (limit 1.1), cpu %.2f (limit 1)\n", l, al, ac, t, at, atc, al / at, ac / atc
    printf "  re-scan %d     %8.0f ms   find -printf %6.0f ms   ratio %.2f (limit 1.5; %d pairs)   Python peer %6.0f ms   ratio %.2f (limit 1)\n", l, r, f, r / f, 3 * runs, pr, r / pr
    printf "  peak memory of add %d: resident %d KiB, anonymous %d KiB\n", l, rss, anon
}'
