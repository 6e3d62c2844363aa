#!/bin/sh
# Makes the README's pictures in docs/ again from the built programs and compares each with the one
# in docs/ (the number of pixels that differ, by ImageMagick's `compare -metric AE`; 0 is the same).
#   scripts/screenshots.sh [BUILD_FOLDER [OUTPUT_FOLDER]]   (default: build, a new temporary folder)
# The window's pictures are the real program on a virtual X server under LANG=C, grabbed whole and cut
# to the window; the page and the preview come from build/report/qt/qelvane-report-pictures, the panel's
# window from build/panel/qt/qelvane-panel-screenshots, the web page's from web/tests/screenshots.mjs.
# Needs xvfb-run, xdotool, ImageMagick (import, convert, compare) and pdftoppm (poppler-utils).
set -eu

# --shoot OUT.png CROP "XDOTOOL ACTIONS" [PROGRAM ARGUMENTS]: one picture, run on the X server.
if [ "${1:-}" = --shoot ]; then
    out=$2 crop=$3 actions=$4
    shift 4
    state=$(mktemp -d)
    trap 'rm -rf "$state"' EXIT
    mkdir -m 700 "$state/runtime"
    XDG_STATE_HOME="$state" XDG_RUNTIME_DIR="$state/runtime" LANG=C LC_ALL=C LANGUAGE= "$program" "$@" &
    pid=$!
    sleep 3
    eval "$actions"
    sleep 1.5
    import -window root "$state/root.png"
    kill $pid
    wait $pid 2>/dev/null || true
    convert "$state/root.png" -crop "$crop" +repage "$out"
    exit 0
fi

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$(mktemp -d)}
mkdir -p "$out"
export program="$build/app/qelvane"
for tool in xvfb-run xdotool import convert compare pdftoppm; do
    command -v $tool >/dev/null || { echo "screenshots: $tool is not installed" >&2; exit 1; }
done

shoot() {
    xvfb-run -a -s "-screen 0 ${SCREEN:-1280x1024x24}" "$0" --shoot "$@"
}
example="$root/docs/example.si"
# The window stands at (5, 6); its first command button, "界面解锁" once the example is read, at
# (661, 37); "新建数据" at (661, 207); the employer's field at (250, 80).
unlock="xdotool mousemove 661 37 click 1; sleep 0.5"
shoot "$out/screenshot-main.png" 740x672+0+0 ":"
shoot "$out/screenshot-filled.png" 740x672+0+0 "$unlock; xdotool mousemove 1200 1000" "$example"
QT_SCALE_FACTOR=2 SCREEN=2560x1600x24 shoot "$out/screenshot-scale2.png" 1426x1240+10+12 \
    "xdotool mousemove 1322 74 click 1" "$example"
# Under LANG=C: the box of "新建数据" with 是 and 否, and the employer's menu with its text selected.
png8() { convert "$1" -colors 256 "PNG8:$1"; }
shoot "$out/screenshot-box-chinese.png" 729x620+5+6 "$unlock; xdotool mousemove 661 207 click 1" "$example"
png8 "$out/screenshot-box-chinese.png"
shoot "$out/screenshot-context-menu.png" 729x620+5+6 \
    "$unlock; xdotool mousemove 250 80 click --repeat 2 --delay 80 1; sleep 0.5; xdotool click 3" "$example"
png8 "$out/screenshot-context-menu.png"

QT_QPA_PLATFORM=offscreen "$build/report/qt/qelvane-report-pictures" "$out"

# The panel's window over 312 generated experts. The window shows the files' paths, so they are always
# the same; its settings are kept apart from the user's.
panel=/tmp/qelvane-panel-pictures
rm -rf "$panel"
python3 "$root/bench/panel/generate_si.py" "$panel/收到的文件" 312 --large 0 --broken 2 --subfolders 4
mkdir -m 700 "$panel/runtime"
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$panel/config" XDG_RUNTIME_DIR="$panel/runtime" \
    "$build/panel/qt/qelvane-panel-screenshots" "$panel/评审库.sqlite" "$panel/收到的文件" "$out"
rm -rf "$panel"
pdftoppm -r 100 -png -singlefile "$out/report-page.pdf" "$out/report-page"

# The page in the browser (wide, phone, preview), when its build is there (cmake --preset web).
web_pictures=
if [ -d "$root/build-web/web/site" ]; then
    node "$root/web/tests/screenshots.mjs" "$root/build-web/web/site" "$example" "$out"
    web_pictures="web-wide web-phone web-preview"
fi

status=0
for picture in screenshot-main screenshot-filled screenshot-scale2 screenshot-box-chinese screenshot-context-menu \
    report-page preview-cut-box panel-window panel-filtered panel-selected $web_pictures; do
    differing=$(compare -metric AE "$out/$picture.png" "$root/docs/$picture.png" null: 2>&1) || status=1
    echo "$picture.png: $differing pixels differ"
done
echo "new pictures in $out"
exit $status
