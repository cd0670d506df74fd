#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need. Does nothing when
# they are all present; otherwise needs root (or sudo).
set -euo pipefail
packages=(
    g++ cmake ninja-build pkg-config clang-format time
    qt6-base-dev qt6-declarative-dev qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtqml-workerscript
    qml6-module-qtquick-dialogs qml6-module-qttest
    # Qt's SVG image plugin (in Debian 12 it comes with the library): the icons are SVG drawings.
    libqt6svg6
    libcurl4-openssl-dev libsqlcipher-dev libssl-dev
    nginx aria2 axel curl openssl
    # Installing and packaging: the man page (help2man), the PNG icons (rsvg-convert), the
    # checks of the installed files (scripts/check-install.sh) and the .deb's dependencies.
    help2man librsvg2-bin desktop-file-utils appstream man-db file bsdextrautils dpkg-dev
    # The desktop's notifications over D-Bus, tested on a session bus of the test's own
    # (dbus-run-session).
    dbus-daemon
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
