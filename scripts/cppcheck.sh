#!/usr/bin/env bash
# Runs cppcheck over the program's sources (tests, benchmarks, fuzz targets and the browser's binding use
# macros it cannot read); any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mapfile -t files < <(git ls-files '*.cpp' | grep -v -E '/tests/|^bench/|^fuzz/|^web/')
cppcheck --std=c++20 --library=qt --enable=warning,performance,portability --error-exitcode=1 --quiet \
    -j "$(nproc)" -I . -I "$build/form/generated" --suppress=missingIncludeSystem "${files[@]}"
echo "cppcheck: clean (${#files[@]} files)"
