#!/bin/sh
# Starts the program under Xvfb with a fresh home and takes a screenshot.
#   scripts/screenshot.sh OUT.png [theme] [seconds]
# The theme (mist, bookcase, starry, arcane) is written into the fresh
# settings before the start. Needs a built program in build/ (or LOOMERY_BUILD_DIR).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="${LOOMERY_BUILD_DIR:-$here/build}"
out=${1:?usage: screenshot.sh OUT.png [theme] [seconds]}
theme=${2:-mist}
wait_s=${3:-4}
home=$(mktemp -d)
trap 'kill "$app" "$xvfb" 2>/dev/null || true; rm -rf "$home"' EXIT
mkdir -p "$home/.config/Quillhollow"
printf '[ui]\ntheme=%s\n' "$theme" > "$home/.config/Quillhollow/Loomery.conf"
display=:$((90 + $$ % 100))
Xvfb "$display" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    DISPLAY="$display" QT_QPA_PLATFORM=xcb "$build/loomery" >/dev/null 2>&1 &
app=$!
sleep "$wait_s"
if ! kill -0 "$app" 2>/dev/null; then
    echo "screenshot: the program did not stay up" >&2
    exit 1
fi
DISPLAY="$display" import -window root "$out"
echo "screenshot: $out"
