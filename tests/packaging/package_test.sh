#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the desktop entry, metainfo, icons and manual
# page with the tools that desktops and Debian use; then makes the Debian package, checks it with
# lintian, installs it with apt, starts the installed program on $DISPLAY, closes it and removes
# the package again.
#   package_test.sh BUILD_DIR APP_ID PROGRAM_ICON
set -euo pipefail

build=$1
id=$2
program_icon=$3

work=$(mktemp -d)
pid=
installed=no
cleanup() {
    if [[ -n "$pid" ]]; then
        kill -KILL "$pid" 2>/dev/null || true
    fi
    if [[ "$installed" == yes ]]; then
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 remove -y -q loopwall >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs a checker and fails when it exits non-zero or prints anything: warnings count as errors.
quiet() {
    local out
    if ! out=$("$@" 2>&1) || [[ -n "$out" ]]; then
        printf '%s\n' "$out" >&2
        fail "$*"
    fi
}

echo "== install into a prefix"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
share=$work/prefix/share
desktop=$share/applications/$id.desktop
[[ -x "$work/prefix/bin/loopwall" ]] || fail "bin/loopwall is not installed"

echo "== desktop entry and metainfo"
quiet desktop-file-validate "$desktop"
# A file manager offers "Open with loopwall" for the types listed, and hands the files over.
# KWin grants its window management by the absolute path that Exec names, to an entry that lists it.
grep -qx "Exec=$work/prefix/bin/loopwall %F" "$desktop" ||
    fail "the desktop entry's Exec does not start the installed program by its path, taking files"
grep -qx 'X-KDE-Wayland-Interfaces=org_kde_plasma_window_management' "$desktop" ||
    fail "the desktop entry does not ask KWin for its window management"
for type in video/mp4 video/x-matroska audio/mpeg image/gif audio/x-mpegurl; do
    grep -q "^MimeType=.*$type;" "$desktop" || fail "the desktop entry's MimeType lacks $type"
    grep -q "<mediatype>$type</mediatype>" "$share/metainfo/$id.metainfo.xml" || fail "the metainfo lacks $type"
done
appstreamcli validate --no-net --strict "$share/metainfo/$id.metainfo.xml"
# The tree check also finds the desktop entry that the metainfo's launchable names.
appstreamcli validate-tree --no-net "$work/prefix"

echo "== icons"
icon=$(sed -n 's/^Icon=//p' "$desktop")
png=$share/icons/hicolor/32x32/apps/$icon.png
svg=$share/icons/hicolor/scalable/apps/$icon.svg
[[ -f "$png" && -f "$svg" ]] || fail "the desktop entry's icon '$icon' is not installed in hicolor"
[[ "$(identify -format '%m %wx%h' "$png")" == "PNG 32x32" ]] || fail "$png is not a 32x32 PNG"
# The hicolor icon must show the same picture as the program's own icon.
differing=$(compare -metric AE "$program_icon" "$png" null: 2>&1) || true
[[ "$differing" == 0 ]] || fail "$png differs from $program_icon in $differing pixels"
# The scalable icon, rendered at 32 x 32 as a desktop renders it, shows the same picture: only the
# anti-aliased edges (rounded corners, the triangle's slopes) may differ, and only a little.
rsvg-convert -w 32 -h 32 -o "$work/scalable32.png" "$svg" || fail "$svg does not render"
differing=$(compare -metric AE -fuzz 10% "$work/scalable32.png" "$program_icon" null: 2>&1) || true
((differing <= 32)) || fail "$svg at 32x32 differs from $program_icon in $differing pixels"
rmse=$(compare -metric RMSE "$work/scalable32.png" "$program_icon" null: 2>&1 | sed -n 's/.*(\(.*\))/\1/p') || true
awk -v e="$rmse" 'BEGIN { exit !(e != "" && e <= 0.05) }' || fail "$svg at 32x32 is off by RMSE ${rmse:-?}"

echo "== manual page"
man=$share/man/man1/loopwall.1
for device in ps utf8 ascii; do
    quiet groff -T"$device" -man -ww -z "$man"
done
lexgrog "$man" | grep -q '"loopwall - ' || fail "whatis cannot read the NAME section of $man"
for variable in DISPLAY XDG_CURRENT_DESKTOP XDG_STATE_HOME XDG_CONFIG_HOME QT_LOGGING_RULES QT_SCALE_FACTOR \
        SIGTERM SIGINT SIGHUP; do
    grep -q "$variable" "$man" || fail "the manual page does not mention $variable"
done
# The options as the page reads, without bold, underline or overstrike.
text=$(groff -T ascii -man -P -cbou "$man" 2>/dev/null)
for option in --minimized --maximized --window --primary-only --autostart --no-autostart --help --version \
        -platform -display; do
    grep -qF -e "$option" <<<"$text" || fail "the manual page does not describe $option"
done

echo "== Debian package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
debs=("$work"/deb/loopwall_*.deb)
deb=${debs[0]}
[[ -f "$deb" ]] || fail "cpack made no loopwall_*.deb"
lintian --fail-on error "$deb" 2>/dev/null || fail "lintian reports errors"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libmpv2 libqt6widgets6 qt6-qpa-plugins fonts-ipafont-gothic libxcomposite1 libxdamage1 libxext6 libxrandr2; do
    [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ "$recommends" == *qt6-translations-l10n* ]] || fail "Recommends lacks qt6-translations-l10n: $recommends"
dpkg-deb -x "$deb" "$work/unpacked"
file -b "$work/unpacked/usr/bin/loopwall" | grep -q ', stripped' || fail "usr/bin/loopwall is not stripped"

if ((EUID != 0)) || ! command -v apt-get >/dev/null || ! apt-get check >/dev/null 2>&1; then
    echo "SKIP: installing the package needs root and a working apt"
    exit 77
fi
if [[ -z "${DISPLAY:-}" ]]; then
    echo "SKIP: starting the installed program needs DISPLAY"
    exit 77
fi

echo "== apt-get install"
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --reinstall --no-install-recommends "$deb" \
    >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install $deb"; }
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "/usr/share/applications/$id.desktop")
[[ "$(command -v "$exec_name")" == /usr/bin/loopwall ]] ||
    fail "the installed desktop entry's Exec '$exec_name' does not start /usr/bin/loopwall"

echo "== the installed program's autostart entry"
XDG_CONFIG_HOME=$work/config /usr/bin/loopwall --autostart >/dev/null || fail "loopwall --autostart"
quiet desktop-file-validate "$work/config/autostart/$id.desktop"
grep -q '^Exec=/usr/bin/loopwall --minimized$' "$work/config/autostart/$id.desktop" ||
    fail "the autostart entry does not start /usr/bin/loopwall --minimized"

echo "== start the installed program"
XDG_STATE_HOME=$work/state /usr/bin/loopwall >"$work/run.log" 2>&1 &
pid=$!
window=
# A bound on the wait, so that a program that never maps its window fails instead of hanging.
for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --pid "$pid" --name '^Form1$' 2>/dev/null | head -n 1) || true
    [[ -n "$window" ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if [[ -z "$window" ]]; then
    cat "$work/run.log" >&2
    fail "no window titled Form1 mapped"
fi
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
((status == 0)) || { cat "$work/run.log" >&2; fail "loopwall exited with status $status on SIGTERM"; }

echo "== apt-get remove"
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 remove -y -q loopwall >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get remove loopwall"; }
installed=no
[[ ! -e /usr/bin/loopwall && ! -e "/usr/share/applications/$id.desktop" ]] ||
    fail "apt-get remove left the program's files behind"
echo "PASS"
