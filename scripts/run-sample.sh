#!/bin/sh
# Installs what is missing, builds Corvalith and opens the bundled sample schedule in the desktop window.
# Without a display (a server, a container) the window is rendered to build/sample-window.png instead.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVALITH_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build" --target corvalith corvalith-cli
sample="$root/examples/sample-project.xer"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$root/build/app/corvalith" "$sample" "$@"
fi
shot="$root/build/sample-window.png"
QT_QPA_PLATFORM=offscreen "$root/build/app/corvalith" "$sample" --screenshot "$shot"
echo "No display found: the window with the sample's analysis was rendered to $shot"
echo "(run this script from a desktop session to open the window itself)."
