#!/bin/sh
# Installs what is missing, builds Corvalith and opens the bundled sample schedule.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVALITH_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build" --target corvalith-cli
exec "$root/build/app/corvalith-cli" analyze "$root/examples/sample-project.xer" "$@"
