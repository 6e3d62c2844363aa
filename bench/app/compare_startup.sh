#!/usr/bin/env bash
# Start-up of the real window against a bare Qt window holding the same widgets, in one run: each
# program is started several times, alternately, and the medians of wall time (start to shown and idle)
# and peak resident memory are compared. Fails when the real window needs more than 1.2 times either.
# The same bare window with Latin texts and no Chinese face is measured too: the least Qt needs.
#
# The processor time of both is printed too: on a busy machine it is steadier than the wall time.
#
# Usage: bench/app/compare_startup.sh [BUILD_DIR] [RUNS]
# With RESULTS set to a file, the medians are also written there as "name<TAB>value<TAB>unit" lines.
set -euo pipefail
build=${1:-build}
runs=${2:-15}
dir="$build/bench/app"
launch="$dir/bench_app_launch"
real="$dir/bench_app_startup_real"
bare="$dir/bench_app_startup_bare"
for program in "$launch" "$real" "$bare"; do
    [ -x "$program" ] || { echo "missing $program: build the benchmarks first" >&2; exit 2; }
done
if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One start of each first, so that both find the libraries and fonts in the page cache.
"$launch" "$real" >/dev/null
"$launch" "$bare" >/dev/null
"$launch" "$bare" --latin >/dev/null
for _ in $(seq "$runs"); do
    "$launch" "$real" >>"$work/real"
    "$launch" "$bare" >>"$work/bare"
    "$launch" "$bare" --latin >>"$work/latin"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
real_ms=$(cut -d' ' -f1 "$work/real" | median)
bare_ms=$(cut -d' ' -f1 "$work/bare" | median)
real_kb=$(cut -d' ' -f2 "$work/real" | median)
bare_kb=$(cut -d' ' -f2 "$work/bare" | median)
latin_ms=$(cut -d' ' -f1 "$work/latin" | median)
latin_kb=$(cut -d' ' -f2 "$work/latin" | median)
real_cpu=$(cut -d' ' -f3 "$work/real" | median)
bare_cpu=$(cut -d' ' -f3 "$work/bare" | median)

if [ -n "${RESULTS:-}" ]; then
    printf 'startup_real\t%s\tms\nstartup_bare\t%s\tms\npeak_memory_real\t%s\tKiB\npeak_memory_bare\t%s\tKiB\n' \
        "$real_ms" "$bare_ms" "$real_kb" "$bare_kb" >>"$RESULTS"
    printf 'startup_bare_latin\t%s\tms\npeak_memory_bare_latin\t%s\tKiB\n' "$latin_ms" "$latin_kb" >>"$RESULTS"
fi

awk -v lm="$latin_ms" -v lk="$latin_kb" -v rm="$real_ms" -v bm="$bare_ms" -v rk="$real_kb" -v bk="$bare_kb" -v rc="$real_cpu" -v bc="$bare_cpu" -v runs="$runs" -v platform="${QT_QPA_PLATFORM:-display}" 'BEGIN {
    tr = rm / bm; mr = rk / bk
    printf "start-up to the idle window, median of %d runs each (%s)\n", runs, platform
    printf "  wall time    real %8.1f ms   bare %8.1f ms   ratio %.3f (limit 1.2)\n", rm, bm, tr
    printf "  peak memory  real %8d KiB  bare %8d KiB  ratio %.3f (limit 1.2)\n", rk, bk, mr
    printf "  bare window with Latin texts and no Chinese face: %.1f ms, %d KiB\n", lm, lk
    printf "  cpu time     real %8.1f ms   bare %8.1f ms   ratio %.3f (for reference)\n", rc, bc, rc / bc
    ok = tr <= 1.2 && mr <= 1.2
    print ok ? "PASS" : "FAIL"
    exit ok ? 0 : 1
}'
