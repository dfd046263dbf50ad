#!/usr/bin/env bash
# Builds the Debian package of Velm with CPack in a build folder of its own (build-pkg, or
# $VELM_PACKAGE_BUILD_DIR) with Debian's hardening flags, and copies it into build/.
# Prints the package's path. Only the programs and the packaged files are built.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
dir=${VELM_PACKAGE_BUILD_DIR:-build-pkg}

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$dir" --target velm velmadm velmoption velm_icons velm_changelog \
  ${VELM_BUILD_JOBS:+-j "$VELM_BUILD_JOBS"}

# A stale package of another version must not be taken for this one.
rm -f "$dir"/velm_*.deb
(cd "$dir" && cpack -G DEB >cpack.log) || { cat "$dir/cpack.log" >&2; exit 1; }
deb=$(ls "$dir"/velm_*.deb)
mkdir -p build
cp "$deb" build/
echo "build/$(basename "$deb")"
