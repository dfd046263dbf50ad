#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it: files where the README says,
# lintian without errors, valid desktop entries and AppStream data, the conffiles and their
# rights, the unpacked programs answering --version and --help without a display, and the
# maintainer scripts installing, upgrading and purging in a throwaway copy of this system.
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

# The administrator's configuration holds a password: shipped readable by root alone, given
# to the group velmadm by postinst; the loads' log folder likewise.
mode=$(dpkg-deb -c "$deb" | awk '$6 == "./etc/velm/VelmAdm.config" { print $1 }')
[ "$mode" = "-rw-r-----" ] && ok "/etc/velm/VelmAdm.config shipped $mode" ||
  fail "/etc/velm/VelmAdm.config shipped '$mode'"
[ -d "$root/var/log/velm" ] && ok "/var/log/velm" || fail "no /var/log/velm"
for script in postinst postrm; do
  [ -x "$root/DEBIAN/$script" ] && sh -n "$root/DEBIAN/$script" && ok "$script" || fail "no sound $script"
done

# Dependencies: the real shared-library needs, plus what is loaded at run time.
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libqt6sql6-mysql libsecret-1-0 libsodium adduser; do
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

# The maintainer scripts as dpkg runs them, in a throwaway copy of this system: an overlay
# over / in a mount namespace of its own, so nothing reaches the machine itself. Install,
# install again over it, purge.
sandbox_check() {
  local sandbox=$1
  mkdir -p "$sandbox/upper" "$sandbox/work" "$sandbox/root"
  cp "$deb" "$sandbox/upper/velm.deb"
  unshare --mount --propagation private sh -s "$sandbox" <<'SANDBOX'
set -e
sandbox=$1
root=$sandbox/root
mount -t overlay overlay -o "lowerdir=/,upperdir=$sandbox/upper,workdir=$sandbox/work" "$root"
mount --rbind /dev "$root/dev"
mount -t proc proc "$root/proc"
chroot "$root" /bin/sh -s <<'INSIDE'
ok() { echo "ok:   $*"; }
fail() { echo "FAIL: $*"; }
rights() { stat -c '%a %U:%G' "$1" 2>/dev/null; }
readable_by() { runuser -u "$1" -- cat /opt/velm/VelmAdm.config >/dev/null 2>&1; }
if getent group velmadm >/dev/null; then
  echo "note: this system has a group velmadm already; its creation is not seen here"
fi
export DEBIAN_FRONTEND=noninteractive
if ! dpkg -i /velm.deb >/tmp/dpkg.log 2>&1; then cat /tmp/dpkg.log; fail "dpkg -i"; exit 0; fi
getent group velmadm >/dev/null && ok "postinst creates the system group velmadm" || fail "no group velmadm"
gid=$(getent group velmadm | cut -d: -f3)
[ -n "$gid" ] && [ "$gid" -lt 1000 ] && ok "velmadm is a system group ($gid)" || fail "velmadm's number: '$gid'"
r=$(rights /etc/velm/VelmAdm.config)
[ "$r" = "640 root:velmadm" ] && ok "installed /etc/velm/VelmAdm.config $r" || fail "installed /etc/velm/VelmAdm.config '$r'"
r=$(rights /var/log/velm)
[ "$r" = "750 root:velmadm" ] && ok "installed /var/log/velm $r" || fail "installed /var/log/velm '$r'"
r=$(rights /etc/velm/Velm.config)
[ "$r" = "644 root:root" ] && ok "installed /etc/velm/Velm.config $r" || fail "installed /etc/velm/Velm.config '$r'"
# Read through the programs' link: by a member of velmadm, not by anyone else.
useradd --system --no-create-home velmcheck
! readable_by velmcheck && ok "others cannot read VelmAdm.config" || fail "others read VelmAdm.config"
adduser --quiet velmcheck velmadm
readable_by velmcheck && ok "members of velmadm read VelmAdm.config" || fail "members of velmadm cannot read it"
# Installed again over what an earlier package left (the file readable by everyone, no rights
# registered): the scripts run a second time without harm and close the file.
dpkg-statoverride --remove /etc/velm/VelmAdm.config
chmod 0644 /etc/velm/VelmAdm.config
chgrp root /etc/velm/VelmAdm.config
if dpkg -i /velm.deb >/tmp/dpkg.log 2>&1; then ok "installed over itself"; else cat /tmp/dpkg.log; fail "installed over itself"; fi
[ "$(getent group velmadm | cut -d: -f3)" = "$gid" ] && ok "velmadm kept" || fail "velmadm made again"
r=$(rights /etc/velm/VelmAdm.config)
[ "$r" = "640 root:velmadm" ] && ok "upgraded /etc/velm/VelmAdm.config $r" || fail "upgraded /etc/velm/VelmAdm.config '$r'"
# Installed over an earlier package's log folder, which the group could write (2770) and where a
# member left a link in a log's place: the folder ends 0750 with its rights registered so, and
# the link is gone.
dpkg-statoverride --remove /var/log/velm
dpkg-statoverride --update --add root velmadm 2770 /var/log/velm
ln -s /etc/shadow /var/log/velm/load.log
if dpkg -i /velm.deb >/tmp/dpkg.log 2>&1; then ok "installed over the group's log folder"; else cat /tmp/dpkg.log; fail "installed over the group's log folder"; fi
r=$(rights /var/log/velm)
[ "$r" = "750 root:velmadm" ] && ok "upgraded /var/log/velm $r" || fail "upgraded /var/log/velm '$r'"
r=$(dpkg-statoverride --list /var/log/velm)
[ "$r" = "root velmadm 750 /var/log/velm" ] && ok "registered: $r" || fail "registered: '$r'"
[ ! -L /var/log/velm/load.log ] && ok "the link left in the log folder is gone" || fail "the link stays"
! runuser -u velmcheck -- touch /var/log/velm/planted 2>/dev/null &&
  ok "members of velmadm cannot write into /var/log/velm" || fail "members of velmadm write into /var/log/velm"
# Rights the local administrator registered for the folder stay.
dpkg-statoverride --remove /var/log/velm
dpkg-statoverride --update --add root adm 2750 /var/log/velm
dpkg -i /velm.deb >/tmp/dpkg.log 2>&1 || { cat /tmp/dpkg.log; fail "installed over local rights"; }
r=$(rights /var/log/velm)
[ "$r" = "2750 root:adm" ] && ok "local rights of /var/log/velm kept: $r" || fail "local rights of /var/log/velm: '$r'"
echo "a load's output" >/var/log/velm/load.log
if dpkg --purge velm >/tmp/dpkg.log 2>&1; then ok "purged"; else cat /tmp/dpkg.log; fail "purge"; fi
[ -z "$(dpkg-statoverride --list '/etc/velm/*'; dpkg-statoverride --list /var/log/velm)" ] &&
  ok "purge drops the rights' registrations" || fail "purge leaves registrations"
[ ! -e /var/log/velm ] && ok "purge removes /var/log/velm" || fail "purge leaves /var/log/velm"
INSIDE
SANDBOX
}
if [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
  sandbox=$(mktemp -d)
  sandbox_out=$(sandbox_check "$sandbox" 2>&1 || echo "FAIL: the sandbox could not be made")
  rm -rf --one-file-system "$sandbox"
  echo "$sandbox_out"
  failures=$((failures + $(echo "$sandbox_out" | grep -c '^FAIL:' || true)))
else
  echo "skip: installing into a sandbox needs root and mount namespaces"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "The package is sound: $deb"
