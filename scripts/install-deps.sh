#!/bin/sh
# Installs the Debian 12 packages Corvalith needs to build, run and test. Quiet and quick when all are present.
# usage: scripts/install-deps.sh [--tests]
set -eu
packages="g++ cmake ninja-build pkg-config git python3 qt6-base-dev qt6-qpa-plugins libqt6opengl6-dev libxkbcommon-dev
  qtkeychain-qt6-dev libsecret-1-0 libxlsxwriter-dev libzip-dev libpugixml-dev libboost-graph-dev libpcg-cpp-dev
  nlohmann-json3-dev libcurl4-openssl-dev fontconfig fonts-liberation2 fonts-noto-color-emoji"
if [ "${1:-}" = "--tests" ]; then
    packages="$packages ccache clang-format libgtest-dev libgmock-dev xvfb xauth imagemagick poppler-utils qpdf python3-openpyxl
  python3-aiosmtpd openssl dbus gnome-keyring libsecret-tools libreoffice-calc-nogui fonts-crosextra-carlito chromium"
fi
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo_cmd=sudo; else
        echo "Missing packages:$missing — run this script as root to install them." >&2; exit 1; fi
else
    sudo_cmd=""
fi
echo "Installing:$missing"
$sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# shellcheck disable=SC2086
$sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
