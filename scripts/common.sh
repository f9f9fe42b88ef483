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

# Gives this shell, and all it starts, a session of its own under DIR, so that groups of tests
# running side by side share no files: a home with the XDG folders in it, a runtime folder, a
# temporary folder, the folder the tests keep the program's state in (LOOPWALL_TEST_STATE), no
# display yet and no session bus (the tests that need one start their own).
#   own_session DIR
own_session() {
    local dir="$1"
    rm -rf "$dir"
    mkdir -p "$dir/home" "$dir/state"
    mkdir -m 0700 "$dir/run"
    mkdir -m 1777 "$dir/tmp" # as /tmp, for the tests run as another user too
    export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_DATA_HOME="$dir/home/.local/share" \
        XDG_STATE_HOME="$dir/home/.local/state" XDG_CACHE_HOME="$dir/home/.cache" XDG_RUNTIME_DIR="$dir/run" \
        TMPDIR="$dir/tmp" LOOPWALL_TEST_STATE="$dir/state"
    unset DISPLAY XAUTHORITY WAYLAND_DISPLAY SWAYSOCK DBUS_SESSION_BUS_ADDRESS GSETTINGS_BACKEND DCONF_PROFILE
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
    if poll_while_alive "$SWAY_PID" sway_ready "$dir" "$colour"; then
        return 0
    fi
    echo "The headless sway did not start; see $dir/sway.log" >&2
    return 1
}

# One look at the sway that start_headless_sway started in DIR: ready once swaybg has drawn the
# wallpaper COLOUR. Sets SWAY_SOCK, and SWAY_WAYLAND_DISPLAY once ready.
#   sway_ready DIR COLOUR
sway_ready() {
    local dir="$1" colour="$2" socket
    socket=$(find "$dir/run" -maxdepth 1 -type s -name 'wayland-*' | head -n 1)
    SWAY_SOCK=$(find "$dir/run" -maxdepth 1 -type s -name 'sway-ipc.*' | head -n 1)
    [[ -n "$socket" && -n "$SWAY_SOCK" ]] || return 1
    WAYLAND_DISPLAY="$socket" grim -g "0,0 1x1" -t ppm - 2>/dev/null | tail -c 3 \
        | od -An -tx1 | tr -d ' \n' | grep -qix "${colour#\#}" || return 1
    SWAY_WAYLAND_DISPLAY="$socket"
}

# Runs COMMAND every 50 ms until it succeeds, for up to 10 s and while process PID lives; returns 1
# when it never did.
#   poll_while_alive PID COMMAND…
poll_while_alive() {
    local pid="$1"
    shift
    for _ in $(seq 200); do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

# Starts KWin on its virtual backend (one output of SIZE, QPainter compositing: no GPU), with no
# session bus and homes of its own under DIR. KWin lets a client bind its window management only
# where a desktop entry names the client's executable by its absolute path: such entries go in
# KWIN_APPLICATIONS, which KWin reads through KService as the user's own. Its binary carries a file
# capability that a sandbox's bounding set may lack, and then cannot run at all: a copy without it
# runs in its place. Sets KWIN_PID, KWIN_WAYLAND_DISPLAY (an absolute socket path) and
# KWIN_APPLICATIONS; returns 1 when it did not come up.
#   start_headless_kwin DIR WIDTHxHEIGHT
start_headless_kwin() {
    local dir="$1" size="$2" kwin
    rm -rf "$dir"
    mkdir -p "$dir/home" "$dir/config" "$dir/cache" "$dir/data/applications"
    mkdir -m 0700 "$dir/run"
    kwin=$(command -v kwin_wayland) || return 1
    if ! "$kwin" --version >/dev/null 2>&1; then
        cp "$kwin" "$dir/kwin_wayland"
        kwin="$dir/kwin_wayland"
    fi
    KWIN_APPLICATIONS="$dir/data/applications"
    env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u XDG_CURRENT_DESKTOP -u XDG_DATA_DIRS \
        XDG_RUNTIME_DIR="$dir/run" HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" \
        XDG_DATA_HOME="$dir/data" KWIN_COMPOSE=Q QT_QPA_PLATFORM=wayland \
        "$kwin" --virtual --no-lockscreen --socket kwin-test --width "${size%x*}" --height "${size#*x}" \
        >"$dir/kwin.log" 2>&1 &
    KWIN_PID=$!
    KWIN_WAYLAND_DISPLAY="$dir/run/kwin-test"
    # Ready once its output is there for clients.
    if poll_while_alive "$KWIN_PID" sh -c 'WAYLAND_DISPLAY="$0" wayland-info 2>/dev/null | grep -q logical_width' \
        "$KWIN_WAYLAND_DISPLAY"; then
        return 0
    fi
    echo "The headless KWin did not start; see $dir/kwin.log" >&2
    return 1
}

# Starts GNOME Shell headless on a virtual monitor of SIZE, with Xwayland for X11 clients, in a
# session bus of its own and beside a private dbus-daemon standing in for the system bus;
# --unsafe-mode lets its screenshot call answer the tests. Leaves the overview it starts in. Writes
# DIR/env: the variables an X11 client of the session runs with (KEY=VALUE lines). Sets GNOME_PID
# (the shell) and GNOME_SYSTEM_BUS_PID; returns 1 when it did not come up.
#   start_headless_gnome DIR WIDTHxHEIGHT
start_headless_gnome() {
    local dir="$1" size="$2"
    rm -rf "$dir"
    mkdir -p "$dir/home"
    mkdir -m 0700 "$dir/run"
    dbus-daemon --session --address="unix:path=$dir/system-bus" --nofork --nopidfile >"$dir/system-bus.log" 2>&1 &
    GNOME_SYSTEM_BUS_PID=$!
    local session=(XDG_RUNTIME_DIR="$dir/run" HOME="$dir/home" XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland)
    env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u XAUTHORITY "${session[@]}" \
        DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/system-bus" \
        dbus-run-session -- sh -c 'echo "$DBUS_SESSION_BUS_ADDRESS" >"$0/bus"; exec gnome-shell --headless --wayland \
            --virtual-monitor "$1" --unsafe-mode' "$dir" "$size" >"$dir/shell.log" 2>&1 &
    local runner=$! tries=300
    GNOME_PID=""
    until gnome_ready "$dir" "$runner"; do
        if ! kill -0 "$runner" 2>/dev/null || ((--tries == 0)); then
            echo "The headless GNOME Shell did not start; see $dir/shell.log" >&2
            return 1
        fi
        sleep 0.1
    done
}

# One look at the shell that start_headless_gnome started under RUNNER (its dbus-run-session): once
# it has started up and left its overview, writes DIR/env and succeeds.
#   gnome_ready DIR RUNNER
gnome_ready() {
    local dir="$1" runner="$2" bus display auth
    [[ -z "$GNOME_PID" ]] && GNOME_PID=$(pgrep -P "$runner" -x gnome-shell || true)
    [[ -n "$GNOME_PID" ]] || return 1
    bus=$(cat "$dir/bus" 2>/dev/null || true)
    # Xwayland is the shell's child; its display is the one argument that starts with a colon.
    display=$(ps -o args= --ppid "$GNOME_PID" | awk '$1 ~ /Xwayland$/ { for (i = 2; i <= NF; ++i) if ($i ~ /^:[0-9]+$/) print $i }')
    auth=$(find "$dir/run" -maxdepth 1 -name '.mutter-Xwaylandauth.*' | head -n 1)
    [[ -n "$bus" && -n "$display" && -n "$auth" ]] || return 1
    # The shell shows its overview once it has started up: hidden only after that.
    DBUS_SESSION_BUS_ADDRESS="$bus" gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.gnome.Shell.Eval \
        'Main.layoutManager._startingUp ? "starting" : (Main.overview.hide(), String(Main.overview.visible))' \
        2>/dev/null | grep -q "'\"false\"'" || return 1
    printf '%s\n' "DISPLAY=$display" "XAUTHORITY=$auth" "DBUS_SESSION_BUS_ADDRESS=$bus" "XDG_RUNTIME_DIR=$dir/run" \
        "HOME=$dir/home" XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland >"$dir/env"
}
