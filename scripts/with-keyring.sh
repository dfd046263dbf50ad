#!/usr/bin/env bash
# Inside a D-Bus session: starts gnome-keyring with an unlocked login keyring in a throw-away
# folder, then runs "$@".
#
# gnome-keyring only creates and unlocks the login keyring without asking when it is given a
# non-empty password on stdin; with an empty one it tries to show a prompt, which fails without
# a display and leaves no usable collection. The password only guards this temporary keyring.
set -u
keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
export XDG_DATA_HOME="$keyring_home/data"
export XDG_RUNTIME_DIR="$keyring_home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

if ! printf '%s' 'velm-test-keyring' \
        | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; then
    echo "with-keyring.sh: gnome-keyring-daemon did not start; keyring tests will fail" >&2
fi

"$@"
