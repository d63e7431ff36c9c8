#!/bin/sh
# Installs what is missing, builds everything with warnings as errors and sanitizers, and runs the whole test suite.
# The tests run inside a private D-Bus session with an unlocked throw-away keyring, so the credential-store tests
# talk to a real Secret Service; without dbus-run-session they run as they are and those tests skip.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-tests"
"$root/scripts/install-deps.sh" --tests
# The compiler cache lives outside the clone, so a later clean clone on the same machine reuses it; paths inside the
# clone are hashed relative to it.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/corvalith-ccache}" CCACHE_BASEDIR="$root" \
    CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime" \
    CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALITH_WERROR=ON \
    -DCORVALITH_SANITIZE=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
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
