#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh

# ./run.sh --web: the form as a web page on this machine, served on loopback.
if [ "${1:-}" = --web ]; then
    cmake --preset default
    cmake --build build --target make_code_page_table
    cmake --preset web
    cmake --build build-web --target qelvane-page
    echo "The page is at http://127.0.0.1:8000/ (Ctrl+C stops the server)." >&2
    cd build-web/web/site
    exec python3 -m http.server 8000 --bind 127.0.0.1
fi

cmake --preset default
cmake --build build --target qelvane qelvane-panel qelvane-panel-window

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Qelvane is built (build/app/qelvane; the panel's build/panel/cli/qelvane-panel), but there is no display to show its window on." >&2
    echo "Start it from a desktop session, or under a virtual one: xvfb-run -a ./run.sh" >&2
    exit 1
fi
exec build/app/qelvane "$@"
