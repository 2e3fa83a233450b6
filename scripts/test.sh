#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: first the plain build,
# then the sanitizer build (ASan + UBSan, clang) of the libraries that read outside bytes,
# with their fuzzers run for a bounded number of inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

# The sanitizer build's longest compile, the script engine's dispatch loop (a quarter of an
# hour), runs on one core beside the plain build and its tests.
CC=clang CXX=clang++ cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=ON
setsid cmake --build build-san -j 1 --target script/CMakeFiles/script.dir/DispatchLoop.cpp.o >build-san/early.log 2>&1 &
early=$!
trap 'kill -- -"$early" 2>/dev/null || true' EXIT

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$jobs" -LE xserver
# Tests that need a real X server with a window manager run one at a time on a private one.
bash scripts/with-xserver.sh ctest --test-dir build --output-on-failure -L xserver --no-tests=ignore

# Whatever became of the early compile, the whole build reports it.
wait "$early" || true
cmake --build build-san -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
QT_QPA_PLATFORM=offscreen ctest --test-dir build-san --output-on-failure -j "$jobs" -LE xserver
