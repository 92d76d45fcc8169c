#!/bin/sh
# Installs every Debian 12 package that building, testing and running Loomery needs.
# Idempotent: when everything is present it only checks and returns.
set -eu

PACKAGES="
build-essential cmake pkg-config
qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6opengl6-dev qt6-translations-l10n
libgl-dev libxkbcommon-dev
libsecret-1-dev gnome-keyring dbus dbus-x11 libglib2.0-bin
libssl-dev openssl
libasound2-dev alsa-utils
pocketsphinx pocketsphinx-en-us espeak-ng
xvfb xauth x11-apps imagemagick
fonts-noto-cjk fonts-noto-color-emoji
python3
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    echo "install-deps: all packages present"
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi

echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
echo "install-deps: done"
