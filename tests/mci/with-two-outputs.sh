#!/bin/bash
# Runs a command beside a headless sway of its own with two outputs: HEADLESS-1, 1280 x 800 at the
# origin, and HEADLESS-2, 2048 x 1536 at scale 2 on its right. Outputs cannot be removed from a
# headless sway, so the shared one of the test script is left as it is.
source "$(dirname "$0")/../../scripts/common.sh"
dir=$(mktemp -d)
trap 'kill "$SWAY_PID" 2>/dev/null; wait; rm -rf "$dir"' EXIT
start_headless_sway "$dir/sway" 1280x800 "#204080" || exit 1
sway() { swaymsg -s "$SWAY_SOCK" "$@" >/dev/null; }
sway create_output
sway output HEADLESS-2 resolution 2048x1536 position 1280 0 scale 2 bg "#204080" solid_color
# Ready once swaybg has drawn the second output too.
for _ in $(seq 200); do
    WAYLAND_DISPLAY="$SWAY_WAYLAND_DISPLAY" grim -o HEADLESS-2 -t ppm - 2>/dev/null | tail -c 3 | od -An -tx1 \
        | tr -d ' \n' | grep -qix 204080 && break
    sleep 0.05
done
export LOOPWALL_TEST_WAYLAND_DISPLAY="$SWAY_WAYLAND_DISPLAY" LOOPWALL_TEST_SWAYSOCK="$SWAY_SOCK"
export LOOPWALL_TEST_WALLPAPER_COLOUR="#204080"
"$@"
