#!/usr/bin/env bash
# Runs a command against a private virtual X server (1280x1024, 24 bits, RandR) with a window
# manager, as a desktop user would have, then stops both. Usage: with-xserver.sh command ...
set -euo pipefail
display=""
for n in $(seq 90 189); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "with-xserver: no free display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x1024x24 +extension RANDR -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY="$display"
for _ in $(seq 1 100); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5
"$@"
