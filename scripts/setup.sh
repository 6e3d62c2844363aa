#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need; only the missing ones.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-qpa-plugins qt6-translations-l10n
    libicu-dev
    libqt6sql6-sqlite libqt6sql6-psql postgresql libxlsxwriter-dev
    python3-openpyxl
    libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev libpq-dev
    fonts-noto-cjk
    xvfb xauth xdotool
    fcitx5 fcitx5-pinyin fcitx5-frontend-qt6 dbus-bin dbus-daemon
    librsvg2-bin desktop-file-utils appstream libxml2-utils shared-mime-info dpkg-dev binutils
    poppler-utils mupdf-tools imagemagick
    clang clang-format clang-tidy cppcheck libclang-rt-14-dev python3
    emscripten node-acorn chromium
    libboost1.81-dev libssl-dev nginx openssl systemd man-db
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done
# Node.js and npm may come from elsewhere than Debian (a newer Node.js bundles its own npm, and Debian's npm
# package then conflicts with it): only a machine without the commands gets Debian's.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then
        sudo_cmd=()
    elif command -v sudo >/dev/null; then
        sudo_cmd=(sudo)
    else
        echo "error: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
        exit 1
    fi
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The browser tests' driver from npm, as the lockfile names it (no browser download: the tests drive
# Debian's chromium).
web_tests="$(dirname "$0")/../web/tests"
if ! cmp -s "$web_tests/package-lock.json" "$web_tests/node_modules/.installed-lock.json"; then
    npm ci --prefix "$web_tests" --no-audit --no-fund
    cp "$web_tests/package-lock.json" "$web_tests/node_modules/.installed-lock.json"
fi
