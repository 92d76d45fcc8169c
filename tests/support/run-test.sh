#!/bin/sh
# Runs one test program in a sealed environment: a fresh home, settings, data
# and temporary folders, the offscreen platform, and a private D-Bus session
# with an unlocked gnome-keyring, so the real Secret Service is there and
# nothing touches the user's own files or keyring.
set -eu
root=$(mktemp -d "${TMPDIR:-/tmp}/loomery-test.XXXXXX")
# The keyring daemon outlives its D-Bus session: stop the one this run started
# (found by the test root in its environment), then remove the folders.
stop_keyring() {
    for pid in $(pgrep -x gnome-keyring-d 2>/dev/null); do
        if { tr '\0' '\n' < "/proc/$pid/environ"; } 2>/dev/null | grep -qx "LOOMERY_TEST_ROOT=$root"; then
            kill "$pid" 2>/dev/null || true
        fi
    done
}
cleanup() {
    stop_keyring
    rm -rf "$root" 2>/dev/null || { sleep 0.3; rm -rf "$root" 2>/dev/null; } || true
}
trap cleanup EXIT INT TERM
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/tmp" "$root/run"
chmod 700 "$root/run" "$root/tmp"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
       XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run" TMPDIR="$root/tmp" \
       QT_QPA_PLATFORM=offscreen LOOMERY_TEST_ROOT="$root"
unset QUILLHOLLOW_COMMUNITY_URL QUILLHOLLOW_RELAY_URL QUILLHOLLOW_RELAY_TOKEN QUILLHOLLOW_RELAY_MODEL DISPLAY WAYLAND_DISPLAY || true
status=0
dbus-run-session -- sh -c '
    printf "loomery-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
    exec "$@"' sh "$@" || status=$?
exit $status
