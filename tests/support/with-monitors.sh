#!/bin/sh
# Runs a command on this X server (xvfb-run's, 2304x800) split by RandR into two monitors: a
# 1280x800 primary on the left and a 1024x768 one beside it.
xrandr --setmonitor LEFT 1280/339x800/212+0+0 screen >/dev/null || exit 1
xrandr --setmonitor RIGHT 1024/271x768/203+1280+0 none >/dev/null || exit 1
exec "$@"
