#!/bin/sh
# Builds everything and runs every test. Extra arguments go to ctest.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="${LOOMERY_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
exec ctest --output-on-failure -j"$(nproc)" "$@"
