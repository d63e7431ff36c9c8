#!/bin/sh
# Installs what is missing, builds everything with warnings as errors and sanitizers, and runs the whole test suite.
# The tests run inside a private D-Bus session with an unlocked throw-away keyring, so the credential-store tests
# talk to a real Secret Service; without dbus-run-session they run as they are and those tests skip.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-tests"
"$root/scripts/install-deps.sh" --tests
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALITH_WERROR=ON \
    -DCORVALITH_SANITIZE=ON >/dev/null
cmake --build "$build"
cd "$build"
export QT_QPA_PLATFORM=offscreen
if command -v dbus-run-session >/dev/null 2>&1 && command -v gnome-keyring-daemon >/dev/null 2>&1; then
    exec dbus-run-session -- sh -c '
        export HOME="$(mktemp -d)" XDG_RUNTIME_DIR="$(mktemp -d)"; chmod 700 "$XDG_RUNTIME_DIR"
        eval "$(printf corvalith-tests | gnome-keyring-daemon --unlock --components=secrets)"
        ctest --output-on-failure -j2; rc=$?
        kill "$GNOME_KEYRING_PID" 2>/dev/null || true
        exit $rc'
fi
exec ctest --output-on-failure -j2
