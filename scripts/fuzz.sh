#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (FUZZ_SECONDS, default 60)
# from its seed corpus in fuzz/corpus/<target>. A crash fails the run; its input is copied into that
# corpus folder as a regression case, to be committed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}

cmake --preset fuzz >/dev/null
mapfile -t targets < <(cmake --build build-fuzz --target help | sed -n 's/^\(fuzz_[a-z_]*\):.*/\1/p' | sort -u)
cmake --build build-fuzz --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
status=0
for target in "${targets[@]}"; do
    exe=$(find build-fuzz/fuzz -type f -name "$target")

    seeds=fuzz/corpus/$target
    work=$(mktemp -d)
    cp -r "$seeds/." "$work/"
    artifacts=$(mktemp -d)
    printf '%s: %ss from %s\n' "$target" "$seconds" "$seeds"
    if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=0 \
            -artifact_prefix="$artifacts/" "$work" > "$artifacts/log" 2>&1; then
        tail -n 40 "$artifacts/log"
        for crash in "$artifacts"/crash-* "$artifacts"/timeout-* "$artifacts"/oom-* "$artifacts"/leak-*; do
            [ -e "$crash" ] || continue
            cp "$crash" "$seeds/regression-$(basename "$crash")"
            echo "kept $seeds/regression-$(basename "$crash")"
        done
        status=1
    else
        grep -E '^Done [0-9]+ runs' "$artifacts/log" || true
    fi
    rm -rf "$work" "$artifacts"
done
exit $status
