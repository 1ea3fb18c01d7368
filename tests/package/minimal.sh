#!/usr/bin/env bash
# Are the package's dependencies complete? Installs it, without its
# Recommends, into a minimal Debian 12 system that holds nothing else
# (debootstrap's minbase, in the build directory) and runs the as-installed
# tests there, the helper started through chroot. Libraries and modules that
# the helper loads rather than links are exactly what dh_shlibdeps cannot see,
# so this is the test of debian/rules' hand-written list.
#
# Not part of scripts/test.sh: it fetches and installs a whole system (about
# five minutes). Run it, as root, after changing what the helper loads:
#   bash tests/package/minimal.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

NAME=tormalune-airplay
INSTALLED=/usr/libexec/$NAME/$NAME
[ "$(id -u)" -eq 0 ] || { echo "debootstrap and chroot need root" >&2; exit 1; }

install_packages "${PACKAGING_PACKAGES[@]}"
bash "$ROOT/scripts/package.sh"
DEB="$BUILD_DIR/deb/${NAME}_$(dpkg-parsechangelog -l "$ROOT/debian/changelog" -S Version)_$(dpkg --print-architecture).deb"
ensure_certificate

SYSTEM="$BUILD_DIR/minimal-system"
cleanup() {
  for mount in proc sys dev; do
    if mountpoint -q "$SYSTEM/$mount"; then umount -R "$SYSTEM/$mount"; fi
  done
  rm -rf "$SYSTEM"
}
cleanup
trap cleanup EXIT

echo "== A minimal Debian 12 system"
# The mirror this machine's apt uses, if it names one for bookworm.
mirror="$(apt-cache policy | awk '$3 == "bookworm/main" && $2 ~ /^https?:/ { print $2; exit }')"
debootstrap --variant=minbase bookworm "$SYSTEM" ${mirror:+"$mirror"} > "$BUILD_DIR/minimal-system.log" 2>&1 || {
  tail -n 15 "$BUILD_DIR/minimal-system.log" >&2
  exit 1
}
# The same suites as here (updates and security too), so that the package's
# versioned dependencies resolve as they did where it was built.
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  rm -f "$SYSTEM/etc/apt/sources.list"
  cp /etc/apt/sources.list.d/debian.sources "$SYSTEM/etc/apt/sources.list.d/"
fi
mount -t proc proc "$SYSTEM/proc"
mount -t sysfs sysfs "$SYSTEM/sys"
mount --rbind /dev "$SYSTEM/dev"
mount --make-rslave "$SYSTEM/dev"
# What an installed system has and a bare debootstrap lacks: localhost.
printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' > "$SYSTEM/etc/hosts"
printf '#!/bin/sh\nexit 101\n' > "$SYSTEM/usr/sbin/policy-rc.d"
chmod 755 "$SYSTEM/usr/sbin/policy-rc.d"
cp "$DEB" "$SYSTEM/root/"
chroot "$SYSTEM" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
chroot "$SYSTEM" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "/root/$(basename "$DEB")" >> "$BUILD_DIR/minimal-system.log" 2>&1 || {
  tail -n 15 "$BUILD_DIR/minimal-system.log" >&2
  exit 1
}
echo "Installed: the minimal system now holds $(chroot "$SYSTEM" dpkg-query -W | wc -l) packages"
# The test server's certificate comes from mkcert's local CA, which this
# machine trusts; the minimal system must trust it too (ca-certificates is
# one of the package's dependencies).
cp "$(mkcert -CAROOT)/rootCA.pem" "$SYSTEM/usr/local/share/ca-certificates/test-server-ca.crt"
chroot "$SYSTEM" update-ca-certificates >/dev/null 2>&1

(cd "$ROOT/tests/package" && TORMALUNE_HELPER="$INSTALLED" TORMALUNE_HELPER_ROOT="$SYSTEM" \
  TORMALUNE_BUILD_DIR="$BUILD_DIR" PYTHONDONTWRITEBYTECODE=1 python3 -m unittest -v test_installed)
