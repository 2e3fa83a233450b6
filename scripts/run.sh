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
exec programa/Tolvane "$@"
