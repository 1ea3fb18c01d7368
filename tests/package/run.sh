#!/usr/bin/env bash
# The Debian package as a user of a parent application gets it: made and
# linted by scripts/package.sh, installed with apt (which resolves the
# dependencies the package declares), tested as installed, then purged. The
# machine is left as it was found: the same packages installed, and none of
# the package's paths present that were not there before.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

NAME=tormalune-airplay
INSTALLED=/usr/libexec/$NAME/$NAME

package_state() { dpkg-query -W -f='${db:Status-Status}' "$NAME" 2>/dev/null || true; }
installed_packages() {
  dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' | awk '$1 == "ii" { print $2 }' | sort
}

state="$(package_state)"
if [ -n "$state" ] && [ "$state" != not-installed ]; then
  echo "$NAME is already on this machine ($state): the package test installs and purges it itself" >&2
  exit 1
fi

bash "$ROOT/scripts/package.sh"
DEB="$BUILD_DIR/deb/${NAME}_$(dpkg-parsechangelog -l "$ROOT/debian/changelog" -S Version)_$(dpkg --print-architecture).deb"
ensure_certificate

echo "== The package installed, tested as installed, purged"
work="$(mktemp -d)"
installed_packages > "$work/packages-before"
# Every path in the package, and which of them exist already (/usr, /usr/share).
dpkg-deb --fsys-tarfile "$DEB" | tar -t | sed -e 's|^\.||' -e 's|/$||' | grep -v '^$' | sort > "$work/paths"
while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
done < "$work/paths" > "$work/paths-before"

as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq

# What the package recommends must be installable here, though it is not
# installed: the Avahi daemon would announce this machine on every interface.
IFS=',' read -ra groups <<< "$(dpkg-deb -f "$DEB" Recommends)"
for group in "${groups[@]}"; do
  found=""
  IFS='|' read -ra alternatives <<< "$group"
  for alternative in "${alternatives[@]}"; do
    candidate="$(apt-cache policy "$(echo "$alternative" | sed 's/(.*)//' | xargs)" | sed -n 's/^ *Candidate: //p')"
    if [ -n "$candidate" ] && [ "$candidate" != "(none)" ]; then found=yes; fi
  done
  [ -n "$found" ] || { echo "Recommends:$group has no installable package" >&2; exit 1; }
done

purged=""
purge() {
  [ -z "$purged" ] || return 0
  purged=yes
  installed_packages > "$work/packages-installed"
  # The package, and whatever apt brought in for it and nothing else needs.
  mapfile -t added < <(comm -13 "$work/packages-before" "$work/packages-installed")
  if [ ${#added[@]} -gt 0 ]; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${added[@]}" >/dev/null
  fi
}
trap 'purge; rm -rf "$work"' EXIT

# Package scripts must start no service (see install_packages).
policy=/usr/sbin/policy-rc.d added_policy=""
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | as_root tee "$policy" >/dev/null
  as_root chmod 755 "$policy"
  added_policy=yes
fi
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$DEB" >/dev/null
[ -z "$added_policy" ] || as_root rm -f "$policy"
installed_packages | comm -13 "$work/packages-before" - | sed 's/^/Installed: /'

[ "$(dpkg-query -S "$INSTALLED" 2>/dev/null | cut -d: -f1)" = "$NAME" ] || {
  echo "$INSTALLED does not belong to the package $NAME" >&2
  exit 1
}

status=0
(cd "$ROOT/tests/package" && TORMALUNE_HELPER="$INSTALLED" TORMALUNE_BUILD_DIR="$BUILD_DIR" PYTHONDONTWRITEBYTECODE=1 \
  python3 -m unittest -v test_installed) || status=$?

purge
problems=()
installed_packages | diff -u "$work/packages-before" - > "$work/packages-diff" ||
  problems+=("the installed packages differ from before: $(cat "$work/packages-diff")")
state="$(package_state)"
[ -z "$state" ] || [ "$state" = not-installed ] || problems+=("dpkg still knows $NAME: $state")
while read -r path; do
  if { [ -e "$path" ] || [ -L "$path" ]; } && ! grep -qxF "$path" "$work/paths-before"; then
    problems+=("left behind: $path")
  fi
done < "$work/paths"
compgen -G "/var/lib/dpkg/info/$NAME.*" >/dev/null && problems+=("dpkg's records of $NAME remain")
if [ ${#problems[@]} -gt 0 ]; then
  printf 'After the purge: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "Purged: of the package's $(wc -l < "$work/paths") paths, only the $(wc -l < "$work/paths-before") that were there before remain"
exit "$status"
