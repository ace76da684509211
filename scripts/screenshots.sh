#!/usr/bin/env bash
# Takes screenshots of the editor for a person to look at; it checks nothing.
# Builds the optimised editor (as run.sh does), starts it on a fresh copy of
# the example module under a virtual display, opens its first conversation
# and photographs the panel with a line of each kind selected and each page
# of the line's settings shown. The pictures go to the folder named as the
# first argument (default: screenshots/ in the build folder).
# Needs Xvfb, xdotool and ImageMagick's import.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build-run}"
SHOTS="$(realpath -m -- "${1:-$BUILD_DIR/screenshots}")"
SCREEN="${SCREEN:-:97}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURMELO_SANITIZE=OFF \
  -DMURMELO_BUILD_EDITOR=ON -DMURMELO_BUILD_EXAMPLES=ON -DMURMELO_BUILD_TESTS=OFF -DMURMELO_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --target murmelo example_make_sample_module
mkdir -p "$SHOTS"
WORK="$(mktemp -d)"
"$BUILD_DIR/examples/example_make_sample_module" "$WORK/sample.mod" >/dev/null

Xvfb "$SCREEN" -screen 0 1280x900x24 >/dev/null 2>&1 &
XVFB=$!
EDITOR_PID=
cleanup() {
  [ -n "$EDITOR_PID" ] && kill "$EDITOR_PID" 2>/dev/null || true
  kill "$XVFB" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
export DISPLAY="$SCREEN"
sleep 1
"$BUILD_DIR/editor/murmelo" "$WORK/sample.mod" &
EDITOR_PID=$!
sleep 3
shot() { sleep 0.6; import -window root "$SHOTS/$1.png"; echo "$SHOTS/$1.png"; }

WINDOW=$(xdotool search --sync --name '^Murmelo$' | head -1)
shot wizard-pick
xdotool key Return                  # the wizard's Finish: the first conversation
sleep 1.5
# The window's place on the screen; rows of the tree are 18 pixels apart.
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
TREE_X=$((X + 300))
ROW0=$((Y + 66))
shot root
xdotool mousemove "$TREE_X" $((ROW0 + 18)) click 1
xdotool key Right                   # the entry opens, its replies show
shot entry
xdotool key Down
shot reply
# The pages of the line's settings, by the middle of their tabs.
for PAGE in actions:400 other:470 comments:533 file:593; do
  xdotool mousemove $((X + ${PAGE#*:})) $((Y + 287)) click 1
  shot "reply-${PAGE%%:*}"
done
