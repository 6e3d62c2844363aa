#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over every source file of the project in the given build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mapfile -t files < <(git ls-files '*.cpp' | grep -v -E '^(fuzz)/')
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${files[@]/#/$PWD/}" > "$build/clang-tidy.log" 2>&1 || {
    grep -E 'error:|warning:' "$build/clang-tidy.log" | sort -u | head -n 50
    echo "clang-tidy found problems; the whole output is in $build/clang-tidy.log" >&2
    exit 1
}
echo "clang-tidy: clean (${#files[@]} files)"
