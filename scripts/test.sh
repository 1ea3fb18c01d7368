#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Needs no display and no
# running services: the tests start their own X server, window manager, web
# server and Avahi daemon, all on loopback.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages "${BUILD_PACKAGES[@]}" "${RUNTIME_PACKAGES[@]}"
build
ensure_certificate
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 900 -j "$(nproc)"
