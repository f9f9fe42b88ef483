# Shared by the scripts: package installation and the build.
# shellcheck shell=bash

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Installs whatever of scripts/packages.txt is missing (one list serves running and testing).
install_packages() {
    local missing=()
    local pkg
    while read -r pkg; do
        [[ -z "$pkg" || "$pkg" == \#* ]] && continue
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done < "$ROOT/scripts/packages.txt"
    if ((${#missing[@]} == 0)); then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    local sudo=()
    if ((EUID != 0)); then
        if command -v sudo >/dev/null; then
            sudo=(sudo)
        else
            echo "Missing packages. As root, run:" >&2
            echo "  apt-get install -y ${missing[*]}" >&2
            exit 1
        fi
    fi
    # Another apt run (an unattended upgrade, a second checkout's script) may hold the lock for a while.
    local wait=(-o DPkg::Lock::Timeout=600)
    "${sudo[@]}" apt-get "${wait[@]}" update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait[@]}" install -y -q --no-install-recommends "${missing[@]}"
}

# Configures and builds into $1 with further cmake arguments.
build() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}

# Starts a private Xvfb of SIZE (WIDTHxHEIGHTxDEPTH) with openbox on it, and exports DISPLAY. Xvfb
# picks the display number itself: a server started from another mount namespace hides its lock
# file from us, not its socket, and a number chosen by looking at /tmp would reach that server.
# Sets XVFB_PID and OPENBOX_PID; returns 1 when the server did not come up.
#   start_xvfb SIZE
start_xvfb() {
    local size="$1" fifo number=""
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "$size" -noreset -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    read -r -t 30 number <"$fifo" || true
    rm -f "$fifo"
    if [[ -z "$number" ]]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$number"
    start_openbox
}

# Starts openbox on DISPLAY and waits until it manages the screen. Sets OPENBOX_PID.
start_openbox() {
    openbox >/dev/null 2>&1 &
    OPENBOX_PID=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.05
    done
}

# Starts a headless sway (the software renderer, no input devices) in a user namespace, since sway
# refuses to run as root, with a swaybg colour as the user's wallpaper. Sets SWAY_PID,
# SWAY_WAYLAND_DISPLAY (an absolute socket path) and SWAY_SOCK; returns 1 when it did not come up.
#   start_headless_sway DIR WIDTHxHEIGHT [wallpaper colour]
start_headless_sway() {
    local dir="$1" size="$2" colour="${3:-#204080}"
    rm -rf "$dir"
    mkdir -p "$dir"
    mkdir -m 0700 "$dir/run"
    cat >"$dir/config" <<CONFIG
xwayland disable
output HEADLESS-1 resolution $size bg $colour solid_color
# Windows float where they ask to be, without borders: geometry as on a stacking desktop.
for_window [app_id=".*"] floating enable
default_border none
default_floating_border none
CONFIG
    env -u DISPLAY -u WAYLAND_DISPLAY -u SWAYSOCK XDG_RUNTIME_DIR="$dir/run" WLR_BACKENDS=headless \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        unshare --user --map-user=1000 --map-group=1000 sway -c "$dir/config" >"$dir/sway.log" 2>&1 &
    SWAY_PID=$!
    local socket
    for _ in $(seq 200); do
        socket=$(find "$dir/run" -maxdepth 1 -type s -name 'wayland-*' | head -n 1)
        SWAY_SOCK=$(find "$dir/run" -maxdepth 1 -type s -name 'sway-ipc.*' | head -n 1)
        # Ready once swaybg has drawn the wallpaper.
        if [[ -n "$socket" && -n "$SWAY_SOCK" ]] \
            && WAYLAND_DISPLAY="$socket" grim -g "0,0 1x1" -t ppm - 2>/dev/null | tail -c 3 \
                | od -An -tx1 | tr -d ' \n' | grep -qix "${colour#\#}"; then
            SWAY_WAYLAND_DISPLAY="$socket"
            return 0
        fi
        kill -0 "$SWAY_PID" 2>/dev/null || break
        sleep 0.05
    done
    echo "The headless sway did not start; see $dir/sway.log" >&2
    return 1
}
