#!/bin/sh
# Runs a command on this X server (xvfb-run's, without a window manager) under openbox and the
# picom compositing manager, which draws with XRender where there is no GPU.
openbox >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
done
picom --backend xrender --config /dev/null >/dev/null 2>&1 &
cm=$!
# Ready once its window is there; without it the tests would pass on the server's own word.
ready=""
for _ in $(seq 100); do
    xwininfo -root -children 2>/dev/null | grep -q '"picom"' && ready=1 && break
    sleep 0.05
done
if [ -z "$ready" ]; then
    echo "picom did not start" >&2
    kill "$cm" "$wm" 2>/dev/null
    exit 1
fi
"$@"
status=$?
kill "$cm" "$wm" 2>/dev/null
wait
exit $status
