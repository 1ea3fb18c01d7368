#!/usr/bin/env bash
# Builds the Debian package and checks it with lintian: installs the build
# dependencies that debian/control names, builds a copy of the source tree
# with dpkg-buildpackage (so that nothing is written beside the checkout or
# into debian/), and leaves the package in build/deb/.
#
# The version is the one in CMakeLists.txt's project(); debian/changelog must
# carry the same, or the build stops at CMake's configure step.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages "${PACKAGING_PACKAGES[@]}"
if ! (cd "$ROOT" && dpkg-checkbuilddeps) >/dev/null 2>&1; then
  echo "Installing the build dependencies from debian/control"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq --no-install-recommends "$ROOT" >/dev/null
fi

NAME=tormalune-airplay
VERSION="$(dpkg-parsechangelog -l "$ROOT/debian/changelog" -S Version)"
ARCH="$(dpkg --print-architecture)"
OUT="$BUILD_DIR/deb"
SOURCE="$OUT/$NAME-$VERSION"

echo "== Debian package $NAME $VERSION ($ARCH)"
rm -rf "$OUT"
mkdir -p "$SOURCE"
# The files a clean clone has, plus new ones not yet committed; never the
# build directories.
if git -C "$ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$ROOT" && git ls-files -z --cached --others --exclude-standard |
    tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$SOURCE"
else
  tar -C "$ROOT" --exclude='./build*' -cf - . | tar -xf - -C "$SOURCE"
fi

(cd "$SOURCE" && dpkg-buildpackage -us -uc -b -j"$(nproc)") > "$OUT/build.log" 2>&1 || {
  { grep -A4 "CMake Error" "$OUT/build.log" || tail -n 15 "$OUT/build.log"; } >&2
  echo "dpkg-buildpackage failed; the whole log is $OUT/build.log" >&2
  exit 1
}
rm -rf "$SOURCE"

DEB="$OUT/${NAME}_${VERSION}_${ARCH}.deb"
[ -f "$DEB" ] || { echo "dpkg-buildpackage made no $DEB" >&2; exit 1; }

echo "== lintian"
# Errors and warnings fail; the informational tags are shown for reading.
lintian --fail-on error,warning --display-info "$OUT/${NAME}_${VERSION}_${ARCH}.changes"
echo "Package: $DEB"
