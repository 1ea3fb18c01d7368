#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit, platform and
# end-to-end tests and the benchmark's smoke run (CTest); then the unit and
# platform tests again under AddressSanitizer and UndefinedBehaviorSanitizer;
# then the fuzzers briefly. Needs no display and no running
# services: the tests start their own X server and window manager or Wayland
# compositor, accessibility buses, web servers and Avahi daemon, all on
# loopback.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages "${BUILD_PACKAGES[@]}" "${RUNTIME_PACKAGES[@]}" "${CHECK_PACKAGES[@]}"

echo "== Build and test"
build
ensure_certificate
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 900 -j "$(nproc)"

echo "== Unit and platform tests under ASan and UBSan (LeakSanitizer on the intake)"
SANITIZE_DIR="${BUILD_DIR}-sanitize"
cmake -S "$ROOT" -B "$SANITIZE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTORMALUNE_SANITIZERS=address,undefined \
  -DTORMALUNE_E2E=OFF -DTORMALUNE_BENCHMARKS=OFF >/dev/null
cmake --build "$SANITIZE_DIR"
# The platform tests that play real media serve it with this build's certificate.
BUILD_DIR="$SANITIZE_DIR" ensure_certificate
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$SANITIZE_DIR" --output-on-failure --timeout 900 -j "$(nproc)" -L "unit|platform"

echo "== Fuzzers: the intake for ${TORMALUNE_FUZZ_SECONDS:-60} s, AirPlay answers for 30 s, pairing bodies, frames and proxy request heads for 20 s each"
FUZZ_DIR="${BUILD_DIR}-fuzz"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTORMALUNE_FUZZERS=ON -DTORMALUNE_DESKTOP=OFF -DTORMALUNE_TESTS=OFF -DTORMALUNE_BENCHMARKS=OFF \
  -DTORMALUNE_SANITIZERS=address,undefined >/dev/null
cmake --build "$FUZZ_DIR"
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
mkdir "$corpus/intake" "$corpus/airplay" "$corpus/tlv8" "$corpus/frames"
cp "$ROOT"/tests/fuzz/seeds/* "$corpus/intake"/
cp "$ROOT"/tests/fuzz/airplay-seeds/* "$corpus/airplay"/
cp "$ROOT"/tests/fuzz/pairing-seeds/* "$corpus/tlv8"/
cp "$ROOT"/tests/fuzz/pairing-seeds/* "$corpus/frames"/
"$FUZZ_DIR/tests/fuzz/intake_fuzzer" -max_total_time="${TORMALUNE_FUZZ_SECONDS:-60}" -max_len=16384 \
  -dict="$ROOT/tests/fuzz/json.dict" -artifact_prefix="$FUZZ_DIR/" -print_final_stats=1 "$corpus/intake" 2>&1 | tail -n 6
"$FUZZ_DIR/tests/fuzz/airplay_fuzzer" -max_total_time=30 -max_len=65536 -artifact_prefix="$FUZZ_DIR/" \
  -print_final_stats=1 "$corpus/airplay" 2>&1 | tail -n 6
"$FUZZ_DIR/tests/fuzz/tlv8_fuzzer" -max_total_time=20 -max_len=4096 -artifact_prefix="$FUZZ_DIR/" \
  -print_final_stats=1 "$corpus/tlv8" 2>&1 | tail -n 6
"$FUZZ_DIR/tests/fuzz/hap_frame_fuzzer" -max_total_time=20 -max_len=4096 -artifact_prefix="$FUZZ_DIR/" \
  -print_final_stats=1 "$corpus/frames" 2>&1 | tail -n 6
mkdir "$corpus/proxy" && cp "$ROOT"/tests/fuzz/proxy-seeds/* "$corpus/proxy"/
"$FUZZ_DIR/tests/fuzz/proxy_head_fuzzer" -max_total_time=20 -max_len=16384 -artifact_prefix="$FUZZ_DIR/" \
  -print_final_stats=1 "$corpus/proxy" 2>&1 | tail -n 6

# Last, as the parent applications' users get it: the Debian package built and
# linted, installed with apt, tested as installed and purged again.
echo "== The Debian package"
bash "$ROOT/tests/package/run.sh"
echo "All tests passed."
