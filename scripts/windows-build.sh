#!/usr/bin/env bash
# Cross-builds the Windows release against the SDK of scripts/windows-sdk.sh: velm.exe,
# velmadm.exe, velmoption.exe and the test programs in build-windows/ (or $VELM_WINDOWS_BUILD_DIR),
# puts the DLLs, Qt's plugins and Russian texts beside them so that they run from there under
# Wine, fills the installer's folder stage/Velm with the three programs, everything they load and
# the configuration files, and makes the NSIS installer velm-setup-VERSION.exe beside it.
#   scripts/windows-build.sh
# VELM_WINDOWS_SDK is the SDK's folder (default ~/.cache/velm-windows-sdk); VELM_BUILD_JOBS
# (default 2) bounds the build, which runs at the lowest priority.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

scripts/install-windows-deps.sh
sdk=${VELM_WINDOWS_SDK:-$HOME/.cache/velm-windows-sdk}
export VELM_WINDOWS_SDK=$sdk
root=$sdk/root
for step in iconv connector qtbase sodium freexl xlsxwriter translations; do
  [ -f "$sdk/stamps/$step" ] || { echo "windows-build: the SDK lacks $step: run scripts/windows-sdk.sh" >&2; exit 1; }
done
build=${VELM_WINDOWS_BUILD_DIR:-build-windows}
jobs=${VELM_BUILD_JOBS:-2}
host=x86_64-w64-mingw32
version=$(sed -n 's/^project(Velm VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$repo/packaging/windows/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
nice -n 19 cmake --build "$build" -j "$jobs"

# --- What the programs load beside themselves -------------------------------------------------
# The DLLs are found the way Windows' loader would: every DLL a program or a DLL imports that is
# not one of Windows' own is taken from the SDK or the MinGW runtime, and so on down.
dll_dirs=("$root/bin" "$root/lib/mariadb" /usr/lib/gcc/$host/12-posix /usr/$host/lib)
find_dll() {
  local name=$1 d f
  for d in "${dll_dirs[@]}"; do
    f=$(find "$d" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null)
    [ -n "$f" ] && { echo "$f"; return 0; }
  done
  return 1
}
# deploy FOLDER: copies every DLL the .exe and .dll files in FOLDER (and its plugin folders)
# import into FOLDER, until nothing is missing. Windows' own DLLs are left to Windows.
deploy_dlls() {
  local dir=$1 changed=1 f dll found
  while [ $changed -eq 1 ]; do
    changed=0
    while IFS= read -r dll; do
      [ -e "$dir/$dll" ] && continue
      if found=$(find_dll "$dll"); then
        cp "$found" "$dir/$dll"
        changed=1
      fi
    done < <(find "$dir" -iname '*.exe' -o -iname '*.dll' | while IFS= read -r f; do
               $host-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'
             done | sort -u)
  done
}
# Qt's plugins lie in the programs' folder under their kinds' names, where Qt looks for them;
# qt.conf keeps Qt from looking where the SDK was built.
deploy_qt() {
  local dir=$1
  shift
  local p
  for p in "$@"; do
    mkdir -p "$dir/$(dirname "$p")"
    cp "$root/plugins/$p" "$dir/$p"
  done
  mkdir -p "$dir/translations"
  cp "$root/translations/qtbase_ru.qm" "$root/translations/qt_ru.qm" "$dir/translations/"
  printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$dir/qt.conf"
}
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll sqldrivers/qsqlmysql.dll
         imageformats/qico.dll imageformats/qgif.dll imageformats/qjpeg.dll)

# DLLs the programs open by name when needed, which no import table lists: the export's
# libxlsxwriter (and what it imports, found by deploy_dlls after it).
opened=("$root/bin/libxlsxwriter.dll")

# The build folder: the tests run the programs from bin/ and themselves from tests/, without a
# display through the offscreen platform.
for dir in "$build/bin" "$build/tests"; do
  deploy_qt "$dir" "${plugins[@]}" platforms/qoffscreen.dll
  cp "${opened[@]}" "$dir/"
  deploy_dlls "$dir"
done

# --- The installer's folder and the installer --------------------------------------------------
stage=$build/stage/Velm
rm -rf "$build/stage"
mkdir -p "$stage"
for exe in velm velmadm velmoption; do
  $host-strip -o "$stage/$exe.exe" "$build/bin/$exe.exe"
done
deploy_qt "$stage" "${plugins[@]}"
cp "${opened[@]}" "$stage/"
deploy_dlls "$stage"
find "$stage" -iname '*.dll' -exec $host-strip --strip-unneeded {} +
# Every import must now be found in the folder or be Windows' own.
missing=$(find "$stage" -iname '*.exe' -o -iname '*.dll' | while IFS= read -r f; do
            $host-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'
          done | sort -u | while IFS= read -r dll; do
            [ -e "$stage/$dll" ] || find_dll "$dll" >/dev/null || continue
            [ -e "$stage/$dll" ] || echo "$dll"
          done)
[ -z "$missing" ] || { echo "windows-build: not deployed: $missing" >&2; exit 1; }
config=$build/stage/config
mkdir -p "$config"
cp packaging/windows/etc/* client/velm.reg "$config/"

# The lists of installed files, for the installer and its uninstaller (Windows' separators).
win() { local p=${1//\//\\}; echo "${p:+\\$p}"; }
(cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | sort) >"$build/stage/dirs.txt"
(cd "$stage" && find . -type f | sed 's|^\./||' | sort) >"$build/stage/files.txt"
{
  while IFS= read -r f; do
    d=$(dirname "$f"); [ "$d" != . ] || d=""
    printf 'SetOutPath "$INSTDIR%s"\nFile "%s"\n' "$(win "$d")" "$(realpath "$stage/$f")"
  done <"$build/stage/files.txt"
} >"$build/stage/install.nsh"
{
  while IFS= read -r f; do printf 'Delete "$INSTDIR%s"\n' "$(win "$f")"; done <"$build/stage/files.txt"
  sort -r "$build/stage/dirs.txt" | while IFS= read -r d; do printf 'RMDir "$INSTDIR%s"\n' "$(win "$d")"; done
} >"$build/stage/uninstall.nsh"

setup=$build/velm-setup-$version.exe
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$(realpath "$build/stage")" \
  -DOUTFILE="$(realpath "$build")/velm-setup-$version.exe" packaging/windows/velm.nsi
echo "$setup: $(stat -c %s "$setup") bytes"
