#!/usr/bin/env bash
# The page's figures, each beside a baseline of the same run: the core in WebAssembly (under Node, through
# the page's binding) against the native core on the same work through the same session; the page's load
# until the form takes input, against a blank page from the same loopback server; the size of what the
# browser downloads, gzipped; a key in a 1 MB memo until the counter is painted, against a bare text area.
#
# Usage: bench/web/compare_web.sh [BUILD_DIR]
# With RESULTS set to a file, the figures are also written there as "name<TAB>value<TAB>unit" lines.
set -euo pipefail
build=${1:-build-release}
native="$build/bench/web/web_workloads_native"
reference="$build/web/qelvane-web-reference"
for program in "$native" "$reference" "$build/text/make_code_page_table"; do
    [ -x "$program" ] || { echo "missing $program: build the benchmarks first" >&2; exit 2; }
done

# The browser build beside the native one, with its code page tool.
web="$build-web"
log="$build/web-build.log"
cmake --preset web -B "$web" -DQELVANE_CODE_PAGE_TOOL="$PWD/$build/text/make_code_page_table" \
      -DQELVANE_NATIVE_BUILD="$PWD/$build" >"$log" 2>&1
cmake --build "$web" --target qelvane-page >>"$log" 2>&1 || { tail -n 30 "$log" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$reference" datafile/tests/data | python3 -c \
    "import json, sys; sys.stdout.buffer.write(bytes.fromhex(json.load(sys.stdin)['validForm']['bytes']))" >"$work/valid.si"

{
    "$native" bench/web/workloads.json "$work/valid.si"
    node bench/web/workloads.mjs "$web/web/site" bench/web/workloads.json "$work/valid.si"
    node bench/web/page.mjs "$web/web/site" bench/web/workloads.json
} | tee "$work/figures"
if [ -n "${RESULTS:-}" ]; then
    cp "$work/figures" "$RESULTS"
fi
