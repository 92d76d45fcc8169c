#!/bin/sh
# Builds the program and starts it. Arguments go to the program.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="${LOOMERY_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target loomery
exec "$build/loomery" "$@"
