#!/usr/bin/env bash
# Builds in release mode, runs every benchmark of the program and prints one table: each figure, its
# target, the baseline measured in the same run, the ratio and whether the target is met.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null

mkdir -p build-release
if ! { cmake --preset release && cmake --build build-release; } >build-release/build.log 2>&1; then
    tail -n 40 build-release/build.log
    exit 1
fi

results=build-release/bench-results
rm -rf "$results"
mkdir -p "$results"
export QT_QPA_PLATFORM=offscreen
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

# A benchmark that fails does not stop the others; its figures show as missing and the run fails.
failed=0
while IFS= read -r exe; do
    name=$(basename "$exe")
    echo "running $name" >&2
    if ! "$exe" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_format=console --benchmark_out_format=json \
        --benchmark_out="$results/$name.json" >/dev/null; then
        echo "error: $name failed" >&2
        rm -f "$results/$name.json"
        failed=1
    fi
done < <(find build-release/bench -type f -executable -name '*_bench' | sort)

# Scripts that compare two programs write "name<TAB>value<TAB>unit" lines into the file in RESULTS.
while IFS= read -r script; do
    echo "running $script" >&2
    RESULTS="$results/$(basename "$script" .sh).tsv" "$script" build-release >/dev/null || true
done < <(find bench -mindepth 2 -name 'compare_*.sh' | sort)

status=0
python3 bench/summarize.py bench/targets.tsv "$results" || status=$?
exit $((status != 0 || failed != 0))
