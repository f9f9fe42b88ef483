#!/usr/bin/env bash
# Runs a command on this X server (xvfb-run's, without a window manager) under openbox.
source "$(dirname "$0")/../../scripts/common.sh"
start_openbox
"$@"
status=$?
kill "$OPENBOX_PID" 2>/dev/null
wait
exit $status
