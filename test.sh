#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test headless: once in the normal
# build and once under AddressSanitizer and UndefinedBehaviorSanitizer; builds the programs alone with the
# test frameworks hidden; then clang-format and clang-tidy over the sources
# and every fuzz target for a bounded time (FUZZ_SECONDS, default 60 each).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

# Runs ctest in the given build folder; a skipped (or otherwise not run) test fails the run like a failed one,
# since the set-up installs every tool a test needs.
run_tests() {
    local log
    log=$(mktemp)
    local status=0
    ctest --test-dir "$1" --output-on-failure -j "$jobs" | tee "$log" || status=$?
    if grep -q '^The following tests did not run:' "$log"; then
        echo "error: some tests were skipped or did not run (listed above)" >&2
        status=1
    fi
    rm -f "$log"
    return "$status"
}

step "build"
cmake --preset default
cmake --build build
step "tests"
run_tests build

step "web: the core in WebAssembly, its tests and the page's in Chromium"
export NODE_PATH=/usr/share/nodejs
cmake --preset web
cmake --build build-web
run_tests build-web

step "build of the programs alone, with the test frameworks hidden"
scripts/programs-only-build.sh

step "build with sanitizers"
cmake --preset sanitize
cmake --build build-sanitize
step "tests with sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
LSAN_OPTIONS=suppressions="$PWD/.ci/lsan.supp" \
    run_tests build-sanitize

step "clang-format, clang-tidy and cppcheck"
scripts/format-check.sh
scripts/tidy.sh build
scripts/cppcheck.sh build

step "fuzzing"
scripts/fuzz.sh
step "done"
