#!/usr/bin/env bash
# Installs what is missing, builds, and benchmarks the helper against mpv's own
# player on the same clips, machine and display. Arguments go to bench/run.py
# (--runs N, --smoke). The table is printed and written to build/bench/results.md.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages "${BUILD_PACKAGES[@]}" "${RUNTIME_PACKAGES[@]}"
build
ensure_certificate
python3 "$ROOT/bench/run.py" "$@"
