#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh

cmake --preset default
cmake --build build --target qelvane qelvane-panel qelvane-panel-window

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Qelvane is built (build/app/qelvane; the panel's build/panel/cli/qelvane-panel), but there is no display to show its window on." >&2
    echo "Start it from a desktop session, or under a virtual one: xvfb-run -a ./run.sh" >&2
    exit 1
fi
exec build/app/qelvane "$@"
