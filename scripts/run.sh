#!/usr/bin/env bash
# Installs what is needed, builds the editor (optimised, without sanitizers,
# in a build folder of its own) and starts it. Files named on the command line
# are opened; without any, the editor opens the example module, written into
# the build folder the first time (and kept after that, with your edits).
set -euo pipefail
# The files are named from where the script was started.
FILES=()
for FILE in "$@"; do
  FILES+=("$(realpath -m -- "$FILE")")
done
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build-run}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURMELO_SANITIZE=OFF \
  -DMURMELO_BUILD_EDITOR=ON -DMURMELO_BUILD_EXAMPLES=ON -DMURMELO_BUILD_TESTS=OFF -DMURMELO_BUILD_BENCH=OFF
cmake --build "$BUILD_DIR" --target murmelo example_make_sample_module
if [ "${#FILES[@]}" -eq 0 ]; then
  EXAMPLE="$BUILD_DIR/example/cracked_tankard.mod"
  if [ ! -e "$EXAMPLE" ]; then
    mkdir -p "$(dirname "$EXAMPLE")"
    "$BUILD_DIR/examples/example_make_sample_module" "$EXAMPLE"
  fi
  FILES=("$(realpath -- "$EXAMPLE")")
fi
exec "$BUILD_DIR/editor/murmelo" "${FILES[@]}"
