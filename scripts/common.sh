# Shared by the README's commands. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TORMALUNE_BUILD_DIR:-$ROOT/build}"

# What building needs, and what the demo and the tests run.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-private-dev qt6-declarative-dev libmpv-dev libboost-json1.81-dev
  libboost-url1.81-dev libavahi-client-dev libplist-dev libssl-dev libsecret-1-dev libgtest-dev libgmock-dev
  libbenchmark-dev libx11-dev libxdamage-dev libwayland-dev wayland-protocols libxkbcommon-dev librsvg2-bin)
# Making and checking the Debian package (its build dependencies come from
# debian/control, through apt-get build-dep); debootstrap for the check of its
# dependencies in a minimal system; desktop-file-validate for its desktop entry.
PACKAGING_PACKAGES=(dpkg-dev debhelper lintian debootstrap desktop-file-utils)
# The fuzzer and the sanitizer builds; dbus-x11, whose autolaunch of a session
# bus the tests show the helper never triggers.
CHECK_PACKAGES=(clang libclang-rt-14-dev dbus-x11)
# The window's QML modules are loaded, not linked: they are listed here by hand.
# Then what the demo and the end-to-end tests run: displays (X11, and Wayland on sway, weston, KWin and GNOME Shell),
# input and screenshots, the accessibility buses and a screen reader (Orca, which runs xkbcomp on the X display),
# servers and receivers, and a sound server to hear the audio tracks with (PipeWire, WirePlumber).
RUNTIME_PACKAGES=(libmpv2 libgl1-mesa-dri qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtqml-workerscript qt6-wayland ffmpeg
  nginx-light mkcert libnss3-tools ca-certificates xvfb openbox x11-utils xdotool wmctrl imagemagick python3
  python3-cryptography avahi-daemon avahi-utils dbus openssl mpv gnome-keyring sway grim wtype weston at-spi2-core
  python3-pyatspi orca x11-xkb-utils kwin-wayland python3-dbus gnome-shell playerctl pipewire-bin wireplumber)

# The other players the benchmark measures beside mpv (bench/run.py, PEERS);
# not in the smoke run, so not needed by CI.
BENCH_PACKAGES=(celluloid vlc)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs whichever of the given Debian packages are missing.
install_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    # Package scripts must not start services (an Avahi daemon announcing on
    # every interface, a system nginx): the demo and the tests start their own,
    # confined to loopback.
    local policy=/usr/sbin/policy-rc.d added=""
    if [ ! -e "$policy" ]; then
      printf '#!/bin/sh\nexit 101\n' | as_root tee "$policy" >/dev/null
      as_root chmod 755 "$policy"
      added=yes
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    [ -z "$added" ] || as_root rm -f "$policy"
  fi
}

build() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja "$@" >/dev/null
  cmake --build "$BUILD_DIR"
}

# A certificate for localhost, 127.0.0.1 and ::1, signed by mkcert's local CA,
# which is added to the system's trust store (the player verifies TLS against it).
ensure_certificate() {
  local directory="$BUILD_DIR/tls"
  mkdir -p "$directory"
  if ! as_root mkcert -install >/dev/null 2>&1; then
    echo "mkcert could not install its local CA into the system trust store" >&2
    return 1
  fi
  # Copy the root's CA for the current user's mkcert when they differ (sudo).
  if [ ! -s "$directory/cert.pem" ] || [ "$directory/cert.pem" -ot "$(as_root mkcert -CAROOT)/rootCA.pem" ]; then
    as_root env CAROOT="$(as_root mkcert -CAROOT)" mkcert -cert-file "$directory/cert.pem" -key-file "$directory/key.pem" \
      localhost 127.0.0.1 ::1 >/dev/null 2>&1
    as_root chown "$(id -u):$(id -g)" "$directory/cert.pem" "$directory/key.pem"
  fi
}
