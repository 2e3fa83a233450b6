#!/usr/bin/env bash
# Installs what is needed, builds everything, lays out the program folder and starts the editor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ ! -x build/bin/Tolvane ]; then
  echo "Everything is built; the editor Tolvane is not built yet."
  exit 0
fi
cmake --install build --prefix programa
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "The program folder is ready in $(pwd)/programa, but there is no display to show the editor on" >&2
  echo "(neither DISPLAY nor WAYLAND_DISPLAY is set). Run this from a desktop session, or under" >&2
  echo "xvfb-run for a virtual one: xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi
exec programa/Tolvane "$@"
