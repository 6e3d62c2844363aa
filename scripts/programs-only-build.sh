#!/usr/bin/env bash
# Builds only the programs (-DQELVANE_BUILD_TESTS=OFF, as a packager does) on this machine with GoogleTest,
# Google Benchmark and Qt Test hidden: a private mount namespace lays empty files and folders over their
# headers, libraries and CMake packages, so the configure step cannot find them. Needs `unshare`
# (util-linux) and user namespaces; the machine's own files are not changed.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-programs-only}

if [ "${QELVANE_IN_NAMESPACE:-}" != 1 ]; then
    exec env QELVANE_IN_NAMESPACE=1 unshare --map-root-user --mount "$0" "$@"
fi

mount --make-rprivate /
arch=$(gcc -print-multiarch)
empty_dir=$(mktemp -d)
empty_file=$(mktemp)
hidden=0
for path in /usr/include/gtest /usr/include/gmock /usr/include/benchmark /usr/src/googletest \
            /usr/lib/"$arch"/cmake/GTest /usr/lib/"$arch"/cmake/benchmark /usr/lib/"$arch"/cmake/Qt6Test \
            /usr/include/"$arch"/qt6/QtTest /usr/lib/"$arch"/libgtest* /usr/lib/"$arch"/libgmock* \
            /usr/lib/"$arch"/libbenchmark* /usr/lib/"$arch"/libQt6Test.so*; do
    if [ -d "$path" ]; then
        mount --bind "$empty_dir" "$path"
        hidden=$((hidden + 1))
    elif [ -e "$path" ]; then
        mount --bind "$empty_file" "$path"
        hidden=$((hidden + 1))
    fi
done
echo "hid $hidden paths of GoogleTest, Google Benchmark and Qt Test"

rm -rf "$out"
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELVANE_WERROR=ON -DQELVANE_BUILD_TESTS=OFF
cmake --build "$out"
echo "programs built without the test frameworks: $out"
