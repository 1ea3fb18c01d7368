#!/usr/bin/env bash
# Installs what is missing, builds, and benchmarks the helper against mpv's own
# player (and Celluloid and VLC 3) on the same clips, machine and displays (X11: Xvfb and openbox;
# Wayland: headless sway). Arguments go to bench/run.py (--runs N, --smoke,
# --displays x11,wayland, --sizes, --helper-env KEY=VALUE). The table is printed
# and written to build/bench/results.md.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages "${BUILD_PACKAGES[@]}" "${RUNTIME_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
build
ensure_certificate
python3 "$ROOT/bench/run.py" "$@"
