#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; only what is missing.
#   scripts/install-deps.sh [PACKAGE...]   the given packages instead (other scripts' needs)
set -euo pipefail

default_packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-mysql qt6-svg-dev qt6-translations-l10n
  libmariadb-dev mariadb-server mariadb-client
  libfreexl-dev libquazip1-qt6-dev libsodium-dev zlib1g-dev libxlsxwriter-dev
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus dbus-x11 libsecret-tools
  xvfb xauth xdotool
  libx11-dev libxss-dev
  python3 python3-xlwt python3-openpyxl python3-vobject poppler-utils
  libldap-dev slapd ldap-utils openssl
  fonts-dejavu-core
)

if [ $# -gt 0 ]; then packages=("$@"); else packages=("${default_packages[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
# The tests start slapd of their own on a loopback port: the package is to make no directory
# of its own and start no server for the machine.
if printf '%s\n' "${missing[@]}" | grep -qx slapd; then
  echo "slapd slapd/no_configuration boolean true" | "${sudo_cmd[@]}" debconf-set-selections
fi
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
