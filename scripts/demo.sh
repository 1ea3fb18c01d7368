#!/usr/bin/env bash
# Installs what is missing, builds, serves a sample clip over HTTPS on loopback
# and pipes a request into the helper: a window opens and plays from 5 s.
# Without a display (a server, a container) it plays on a virtual one and saves
# a screenshot.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages "${BUILD_PACKAGES[@]}" "${RUNTIME_PACKAGES[@]}"
build
ensure_certificate

DEMO="$BUILD_DIR/demo"
python3 "$ROOT/scripts/clips.py" sample "$DEMO/www/sample.mp4" 30 1280x720

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

coproc SERVER { exec python3 "$ROOT/scripts/mediaserver.py" "$DEMO/www" "$BUILD_DIR/tls/cert.pem" "$BUILD_DIR/tls/key.pem"; }
pids+=("$SERVER_PID")
read -r PORT <&"${SERVER[0]}"
URL="https://localhost:$PORT/sample.mp4"
echo "Serving $URL"

virtual=""
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  rm -f "$DEMO/display"
  Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp > "$DEMO/display" 2>/dev/null &
  pids+=("$!")
  until grep -q '^[0-9]' "$DEMO/display" 2>/dev/null; do sleep 0.1; done
  export DISPLAY=":$(head -n1 "$DEMO/display")"
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=("$!")
  virtual=yes
  echo "No display found: playing on the virtual display $DISPLAY"
fi

request="{\"url\": \"$URL\", \"time\": 5}"
echo "Request: $request"
if [ -z "$virtual" ]; then
  status=0
  printf '%s' "$request" | "$BUILD_DIR/tormalune-airplay" || status=$?
  echo "The helper exited with status $status"
  exit 0
fi

printf '%s' "$request" | "$BUILD_DIR/tormalune-airplay" &
helper=$!
for _ in $(seq 100); do wmctrl -l 2>/dev/null | grep -q "Tormalune" && break; sleep 0.1; done
sleep 6
import -window root "$DEMO/screenshot.png"
echo "Screenshot after 6 s of playback: $DEMO/screenshot.png"
wmctrl -c "Tormalune" || true
status=0
wait "$helper" || status=$?
echo "The helper exited with status $status"
