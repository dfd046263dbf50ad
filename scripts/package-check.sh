#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it: files where the README says,
# lintian without errors, valid desktop entries and AppStream data, the conffiles, and the
# unpacked programs answering --version and --help without a display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-package-deps.sh
deb=$(scripts/package.sh | tail -n 1)
echo "Checking $deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$root/DEBIAN"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok:   $*"; }

# The programs in their own folder, links to them on PATH.
for p in velm velmadm velmoption; do
  if [ -f "$root/opt/velm/$p" ] && [ ! -L "$root/opt/velm/$p" ] && [ -x "$root/opt/velm/$p" ]; then
    ok "/opt/velm/$p"
  else
    fail "/opt/velm/$p is not an executable file of its own"
  fi
  target=$(readlink "$root/usr/bin/$p" || true)
  [ "$target" = "/opt/velm/$p" ] && ok "/usr/bin/$p -> $target" || fail "/usr/bin/$p -> '$target'"
done

# The files read beside the programs: links to the conffiles in /etc/velm.
for f in Velm.config VelmAdm.config velm-install.conf velm.reg; do
  target=$(readlink "$root/opt/velm/$f" || true)
  if [ "$target" = "/etc/velm/$f" ] && [ -f "$root/etc/velm/$f" ]; then
    ok "/opt/velm/$f -> $target"
  else
    fail "/opt/velm/$f -> '$target'"
  fi
  grep -qx "/etc/velm/$f" "$root/DEBIAN/conffiles" && ok "conffile /etc/velm/$f" ||
    fail "/etc/velm/$f is not a conffile"
done
# The shipped configuration files set nothing: the programs' defaults apply until edited.
if grep -hvE '^\s*([-;\\/#]|$)' "$root"/etc/velm/*.config "$root/etc/velm/velm-install.conf"; then
  fail "a shipped configuration file sets a value"
fi

# Desktop entries, icons, AppStream data, documents.
for p in velm velmadm velmoption; do
  [ -f "$root/usr/share/applications/$p.desktop" ] || fail "no $p.desktop"
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/$p.svg" ] || fail "no scalable $p icon"
  for s in 16 22 24 32 48 64 128 256; do
    png="$root/usr/share/icons/hicolor/${s}x${s}/apps/$p.png"
    if ! file -b "$png" 2>/dev/null | grep -q "PNG image data, $s x $s"; then
      fail "icon $png is not a ${s}x${s} PNG"
    fi
  done
done
desktop-file-validate "$root"/usr/share/applications/*.desktop && ok "desktop-file-validate" ||
  fail "desktop-file-validate"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >/dev/null && ok "appstreamcli validate" ||
  { appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml || true; fail "appstreamcli validate"; }
for f in copyright changelog.gz README.md; do
  [ -f "$root/usr/share/doc/velm/$f" ] || fail "no /usr/share/doc/velm/$f"
done

# Dependencies: the real shared-library needs, plus what is loaded at run time.
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libqt6sql6-mysql libsecret-1-0 libsodium; do
  case "$depends" in *"$d"*) ok "Depends: $d" ;; *) fail "Depends lacks $d ($depends)" ;; esac
done
[ "$(dpkg-deb -f "$deb" Suggests)" = "mariadb-server" ] && ok "Suggests: mariadb-server" ||
  fail "Suggests: $(dpkg-deb -f "$deb" Suggests)"

# lintian: no errors (warnings are listed, not counted).
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
[ -n "$lintian_out" ] && echo "$lintian_out"
if echo "$lintian_out" | grep -q '^E:'; then fail "lintian reports errors"; else ok "lintian: no errors"; fi

# The unpacked programs answer without a display, a lock or a database; the project's own
# libraries are linked in, so no library path is needed.
for p in velm velmadm; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LD_LIBRARY_PATH \
          XDG_RUNTIME_DIR="$root" "$root/opt/velm/$p" --version 2>&1) &&
    [ "$out" = "$p $(dpkg-deb -f "$deb" Version)" ] && ok "$p --version: $out" ||
    fail "$p --version: $out"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/opt/velm/$p" --help | grep -q "^Usage: $p " &&
    ok "$p --help" || fail "$p --help"
done
if ldd "$root/opt/velm/velm" | grep -q "not found"; then fail "velm needs a library that is missing"; fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "The package is sound: $deb"
