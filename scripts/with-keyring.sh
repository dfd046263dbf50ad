#!/usr/bin/env bash
# Inside a D-Bus session: starts gnome-keyring with an unlocked login keyring, then runs "$@".
set -eu
export XDG_DATA_HOME=${XDG_DATA_HOME:-$(mktemp -d)}
printf '' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
printf '' | gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1 || true
exec "$@"
