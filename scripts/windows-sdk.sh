#!/usr/bin/env bash
# Builds the cross SDK for the Windows release from Debian's packages and source packages only:
# MinGW-w64 (posix threads) and its zlib come as packages; MariaDB Connector/C (the mariadb
# source's libmariadb/, TLS through SChannel), win-iconv, libsodium, FreeXL, libxlsxwriter and
# qtbase are built from Debian's source packages; Qt's Russian texts are Debian's qt6-translations-l10n.
#   scripts/windows-sdk.sh [STEP...]     all steps, or only the ones named
# Steps: iconv connector qtbase sodium freexl xlsxwriter translations.
# The SDK lives outside the checkout, in $VELM_WINDOWS_SDK (default ~/.cache/velm-windows-sdk),
# and is reused: each step leaves a stamp with what it built (source version and recipe), and a
# later run redoes only the steps whose stamp differs. VELM_SDK_JOBS (default 2) bounds make and
# ninja; everything runs at the lowest priority, since the machine is shared.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

scripts/install-windows-deps.sh

sdk=${VELM_WINDOWS_SDK:-$HOME/.cache/velm-windows-sdk}
jobs=${VELM_SDK_JOBS:-2}
host=x86_64-w64-mingw32
root=$sdk/root          # the install prefix of everything built here
src=$sdk/src            # the source packages as downloaded
work=$sdk/work          # unpacked sources and build trees
stamps=$sdk/stamps
toolchain=$repo/packaging/windows/mingw-w64.cmake
mkdir -p "$root"/{bin,include,lib/pkgconfig} "$src" "$work" "$stamps"
export VELM_WINDOWS_SDK=$sdk

# Qt's host tools (moc, rcc, uic) come from Debian's own Qt, so the cross Qt must be its version.
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/+.*//; s/-.*//')

# ccache makes a rebuild of a changed recipe cheap; it is no requirement.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
run() { nice -n 19 "$@"; }

log=$sdk/build.log
say() { echo "[$(date +%T)] $*" | tee -a "$log"; }

# --- Source packages --------------------------------------------------------------------------
# fetch NAME [UPSTREAM]: the .dsc of NAME's newest downloadable version (of upstream version
# UPSTREAM when given) in $src, downloaded when missing. Prints the .dsc's path. A version the
# archive lists may be missing from the pool (a security update that moved on): the next one is
# tried.
fetch() {
  local name=$1 upstream=${2:-} v dsc
  for v in $(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | sort -ruV); do
    local bare=${v#*:}
    [ -z "$upstream" ] || [[ $bare == "$upstream"* ]] || continue
    dsc=$src/${name}_${bare}.dsc
    if [ ! -f "$dsc" ]; then
      (cd "$src" && apt-get source --download-only "$name=$v" >>"$log" 2>&1) || { rm -f "$dsc"; continue; }
    fi
    echo "$dsc"
    return 0
  done
  echo "windows-sdk: no downloadable source of $name ${upstream:+$upstream }(is there a deb-src entry?)" >&2
  return 1
}
# unpack DSC: the unpacked source tree (Debian's patches applied), made once.
unpack() {
  local dsc=$1 dir
  dir=$work/src/$(basename "$dsc" .dsc)
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir"
    mkdir -p "$work/src"
    run dpkg-source --no-check -x "$dsc" "$dir" >>"$log" 2>&1
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}
# step NAME RECIPE: true when the step must be built (its stamp differs from RECIPE).
step_needed() { [ "$(cat "$stamps/$1" 2>/dev/null)" != "$2" ]; }
step_done() { echo "$2" >"$stamps/$1"; }
# The upstream version of a .dsc: its Version without epoch and Debian revision.
upstream_of() { sed -n 's/^Version: //p' "$1" | sed 's/^[0-9]*://; s/-[^-]*$//'; }

cross_env() {
  export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-gcc-ar-posix RANLIB=$host-gcc-ranlib-posix
  export STRIP=$host-strip RC=$host-windres WINDRES=$host-windres
  export PKG_CONFIG_LIBDIR=$root/lib/pkgconfig PKG_CONFIG_PATH=
}

# --- win-iconv and a locale_charset() for FreeXL ------------------------------------------------
# FreeXL converts the workbooks' code pages with iconv. win-iconv (public domain, in the mariadb
# source beside Connector/C) does that on Windows' own code-page API. FreeXL's configure also
# asks libcharset for the locale's charset: Windows' answer is its ANSI code page.
build_iconv() {
  local dsc recipe dir out
  dsc=$(fetch mariadb 10.11)
  recipe="iconv $(basename "$dsc") r1"
  step_needed iconv "$recipe" || { say "iconv: up to date"; return; }
  say "iconv: building"
  dir=$(connector_source "$dsc")
  out=$work/iconv
  rm -rf "$out"; mkdir -p "$out"
  cross_env
  run $CC -O2 -c "$dir/win-iconv/win_iconv.c" -o "$out/win_iconv.o"
  cat >"$out/localcharset.c" <<'C'
#include <windows.h>
#include <stdio.h>
const char* locale_charset(void)
{
    static char name[16];
    snprintf(name, sizeof name, "CP%u", GetACP());
    return name;
}
C
  run $CC -O2 -c "$out/localcharset.c" -o "$out/localcharset.o"
  rm -f "$root/lib/libiconv.a" "$root/lib/libcharset.a"
  $AR rcs "$root/lib/libiconv.a" "$out/win_iconv.o"
  $AR rcs "$root/lib/libcharset.a" "$out/localcharset.o"
  cp "$dir/win-iconv/iconv.h" "$root/include/iconv.h"
  printf 'const char* locale_charset(void);\n' >"$root/include/localcharset.h"
  step_done iconv "$recipe"
}

# Only libmariadb/ of the mariadb source is needed: 115 MB unpacked whole, a few MB this way.
connector_source() {
  local dsc=$1 dir tarball
  dir=$work/src/$(basename "$dsc" .dsc)-libmariadb
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir"; mkdir -p "$dir"
    tarball=$(ls "$src/mariadb_$(upstream_of "$dsc")".orig.tar.*z | head -n1)
    run tar -xf "$tarball" -C "$dir" --strip-components=2 --wildcards '*/libmariadb/*' >&2
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# --- MariaDB Connector/C -------------------------------------------------------------------------
build_connector() {
  local dsc recipe dir b
  dsc=$(fetch mariadb 10.11)
  recipe="connector $(basename "$dsc") schannel r1"
  step_needed connector "$recipe" || { say "connector: up to date"; return; }
  say "connector: building"
  dir=$(connector_source "$dsc")
  b=$work/build/connector
  rm -rf "$b"
  run cmake -S "$dir" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$root" \
    -DWITH_SSL=SCHANNEL -DWITH_EXTERNAL_ZLIB=OFF -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF \
    -DCLIENT_PLUGIN_AUTH_GSSAPI_CLIENT=OFF -DWITH_MSI=OFF >>"$log" 2>&1
  run cmake --build "$b" -j "$jobs" >>"$log" 2>&1
  run cmake --install "$b" >>"$log" 2>&1
  # The library installs as lib/mariadb/libmariadb.dll; the programs find their DLLs beside them.
  cp "$root"/lib/mariadb/libmariadb.dll "$root/bin/"
  local version
  version=$(upstream_of "$dsc")
  # Connector/C writes no pkg-config file on Windows; the project finds it through one.
  cat >"$root/lib/pkgconfig/libmariadb.pc" <<PC
prefix=$root
libdir=\${prefix}/lib/mariadb
includedir=\${prefix}/include/mariadb

Name: libmariadb
Description: MariaDB Connector/C (from the mariadb $version source)
Version: $version
Libs: -L\${libdir} -llibmariadb
Cflags: -I\${includedir}
PC
  step_done connector "$recipe"
}

# --- qtbase --------------------------------------------------------------------------------------
build_qtbase() {
  local dsc recipe dir b
  dsc=$(fetch qt6-base "$qt_version")
  recipe="qtbase $(basename "$dsc") $(cat "$stamps/connector" 2>/dev/null) r1"
  step_needed qtbase "$recipe" || { say "qtbase: up to date"; return; }
  say "qtbase: unpacking"
  dir=$(unpack "$dsc")
  b=$work/build/qtbase
  # Features of a configured tree outlive changed inputs: a tree configured by another recipe is
  # configured afresh, while one of this recipe (a run that was stopped) goes on where it was.
  if [ "$(cat "$b/.velm-recipe" 2>/dev/null)" != "$recipe" ]; then
    rm -rf "$b"
    say "qtbase: configuring"
    run cmake -S "$dir" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${launcher[@]}" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$root" -DBUILD_SHARED_LIBS=ON \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF \
      -DFEATURE_system_zlib=ON -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
      -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
      -DFEATURE_system_doubleconversion=OFF \
      -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF -DFEATURE_dbus=OFF \
      -DFEATURE_icu=OFF -DFEATURE_openssl=OFF -DFEATURE_glib=OFF -DFEATURE_gssapi=OFF \
      -DFEATURE_libproxy=OFF -DFEATURE_tabletevent=OFF \
      -DFEATURE_concurrent=ON -DFEATURE_printsupport=ON -DFEATURE_sql=ON \
      -DFEATURE_sql_mysql=ON -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF \
      -DFEATURE_sql_sqlite=OFF -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF -DFEATURE_sql_ibase=OFF \
      -DMySQL_INCLUDE_DIR="$root/include/mariadb" \
      -DMySQL_LIBRARY="$root/lib/mariadb/liblibmariadb.dll.a" >>"$log" 2>&1
    grep -q 'QT_FEATURE_sql_mysql:INTERNAL=ON' "$b/CMakeCache.txt" ||
      { say "qtbase: the MySQL driver was not configured (see $log)"; return 1; }
    echo "$recipe" >"$b/.velm-recipe"
  fi
  say "qtbase: building (tens of minutes)"
  run cmake --build "$b" -j "$jobs" >>"$log" 2>&1
  run cmake --install "$b" >>"$log" 2>&1
  step_done qtbase "$recipe"
}

# --- libsodium -----------------------------------------------------------------------------------
build_sodium() {
  local dsc recipe dir b
  dsc=$(fetch libsodium)
  recipe="sodium $(basename "$dsc") r1"
  step_needed sodium "$recipe" || { say "sodium: up to date"; return; }
  say "sodium: building"
  dir=$(unpack "$dsc")
  # The orig tarball has no configure; autogen.sh would fetch helper files from outside.
  [ -x "$dir/configure" ] || (cd "$dir" && run autoreconf -fi >>"$log" 2>&1)
  b=$work/build/sodium
  rm -rf "$b"; mkdir -p "$b"
  (cd "$b" && cross_env && run "$dir/configure" --host=$host --prefix="$root" \
     --disable-static --enable-shared >>"$log" 2>&1 &&
   run make -j "$jobs" >>"$log" 2>&1 && run make install >>"$log" 2>&1)
  step_done sodium "$recipe"
}

# --- FreeXL --------------------------------------------------------------------------------------
build_freexl() {
  local dsc recipe dir b
  dsc=$(fetch freexl)
  recipe="freexl $(basename "$dsc") $(cat "$stamps/iconv" 2>/dev/null) r1"
  step_needed freexl "$recipe" || { say "freexl: up to date"; return; }
  say "freexl: building"
  dir=$(unpack "$dsc")
  b=$work/build/freexl
  rm -rf "$b"; mkdir -p "$b"
  # libtool refuses to put a static library into a DLL unless told that any dependency will do.
  (cd "$b" && cross_env &&
   run "$dir/configure" --host=$host --prefix="$root" --disable-static --enable-shared \
     CPPFLAGS="-I$root/include" LDFLAGS="-L$root/lib" LIBS="-liconv -lcharset" \
     lt_cv_deplibs_check_method=pass_all >>"$log" 2>&1 &&
   run make -j "$jobs" >>"$log" 2>&1 && run make install >>"$log" 2>&1)
  step_done freexl "$recipe"
}

# --- libxlsxwriter --------------------------------------------------------------------------------
# The client's export to .xlsx opens it at the first export; its zip writing is the bundled
# minizip on MinGW's zlib.
build_xlsxwriter() {
  local dsc recipe dir b
  dsc=$(fetch libxlsxwriter)
  recipe="xlsxwriter $(basename "$dsc") r1"
  step_needed xlsxwriter "$recipe" || { say "xlsxwriter: up to date"; return; }
  say "xlsxwriter: building"
  dir=$(unpack "$dsc")
  b=$work/build/xlsxwriter
  rm -rf "$b"
  run cmake -S "$dir" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$root" -DBUILD_SHARED_LIBS=ON \
    -DUSE_SYSTEM_MINIZIP=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF >>"$log" 2>&1
  run cmake --build "$b" -j "$jobs" >>"$log" 2>&1
  run cmake --install "$b" >>"$log" 2>&1
  # The DLL goes where the programs' other DLLs are found.
  find "$root/lib" "$root/bin" -maxdepth 1 -iname '*xlsxwriter*.dll' -exec cp -n {} "$root/bin/" \;
  step_done xlsxwriter "$recipe"
}

# --- Qt's Russian texts --------------------------------------------------------------------------
# The archive lists the qt6-translations source but does not serve its tarball; the compiled .qm
# files of Debian's qt6-translations-l10n are the same texts for the same Qt version, and .qm
# files do not depend on the platform.
build_translations() {
  local version recipe
  version=$(dpkg-query -W -f='${Version}' qt6-translations-l10n)
  recipe="translations qt6-translations-l10n $version r1"
  step_needed translations "$recipe" || { say "translations: up to date"; return; }
  say "translations: copying"
  mkdir -p "$root/translations"
  cp /usr/share/qt6/translations/qtbase_ru.qm /usr/share/qt6/translations/qt_ru.qm "$root/translations/"
  step_done translations "$recipe"
}

steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(iconv connector qtbase sodium freexl xlsxwriter translations)
start=$(date +%s)
say "SDK in $sdk: ${steps[*]}"
for s in "${steps[@]}"; do
  t0=$(date +%s)
  "build_$s"
  say "$s: $(( $(date +%s) - t0 )) s"
done
say "done in $(( $(date +%s) - start )) s"
