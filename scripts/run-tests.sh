#!/bin/sh
# Installs what is missing, builds everything with warnings as errors and sanitizers, and runs the whole test suite.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-tests"
"$root/scripts/install-deps.sh" --tests
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALITH_WERROR=ON \
    -DCORVALITH_SANITIZE=ON >/dev/null
cmake --build "$build"
cd "$build"
export QT_QPA_PLATFORM=offscreen
exec ctest --output-on-failure -j2
