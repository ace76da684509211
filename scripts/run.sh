#!/usr/bin/env bash
# Installs what is needed, builds the editor (optimised, without sanitizers,
# in a build folder of its own) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build-run}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURMELO_SANITIZE=OFF \
  -DMURMELO_BUILD_EDITOR=ON -DMURMELO_BUILD_TESTS=OFF -DMURMELO_BUILD_BENCH=OFF
cmake --build "$BUILD_DIR"
exec "$BUILD_DIR/editor/murmelo"
