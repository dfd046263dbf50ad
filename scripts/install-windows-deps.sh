#!/usr/bin/env bash
# Installs what the Windows release needs on Debian 12 (scripts/windows-sdk.sh,
# windows-build.sh, windows-test.sh): the MinGW-w64 cross compilers, Wine, NSIS, the tools that
# build the libraries from Debian's source packages, and a deb-src entry so that
# `apt-get source` reaches those source packages. Only what is missing.
set -euo pipefail

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# Source packages come from the same archive, suites and key as the system's binary ones.
src_list=/etc/apt/sources.list.d/velm-deb-src.sources
updated=""
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "Adding $src_list"
  "${sudo_cmd[@]}" tee "$src_list" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  "${sudo_cmd[@]}" apt-get update -qq
  updated=1
fi

packages=(
  # cross toolchain (posix threads: Qt and std::thread need them), its pkg-config, zlib
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-tools mingw-w64-x86-64-dev libz-mingw-w64-dev
  # building the libraries from their source packages
  cmake ninja-build pkg-config dpkg-dev autoconf automake libtool make perl
  # the host Qt whose tools (moc, rcc, uic) the cross build runs, and Qt's Russian texts
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  # running and packaging the Windows programs
  wine wine64 nsis
  # the tests under Wine: a display, input, screenshots, workbooks, the private server
  xvfb xauth xdotool imagemagick x11-utils
  python3 python3-openpyxl mariadb-server mariadb-client
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
[ -n "$updated" ] || "${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
