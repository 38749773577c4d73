#!/bin/sh
# wine-session.sh start|stop WINE64 WINESERVER: starts or ends the Wine session of WINEPREFIX.
# Start keeps the server running (-p) and boots the prefix (created on first use) with every stream on
# /dev/null: the service processes Wine leaves running inherit them and so hold no caller's pipe open.
# With DISPLAY set and Xvfb installed, start first brings up an Xvfb server on that display, so Wine's
# desktop and the programs' windows have an X server (stop ends it again), and Wine places the
# windows itself there.
set -u
action=$1
wine=$2
server=$3
: "${WINEPREFIX:?WINEPREFIX must be set}"
export WINEPREFIX
xvfb_pid="$WINEPREFIX.xvfb.pid"

start_xvfb() {
    [ -n "${DISPLAY:-}" ] && command -v Xvfb >/dev/null || return 0
    number=${DISPLAY#:}
    if [ -S "/tmp/.X11-unix/X$number" ]; then
        echo "wine-session: display $DISPLAY is already in use" >&2
        return 1
    fi
    Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp -noreset </dev/null >/dev/null 2>&1 &
    echo $! >"$xvfb_pid"
    for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
        [ -S "/tmp/.X11-unix/X$number" ] && return 0
        sleep 0.25
    done
    echo "wine-session: Xvfb did not start on $DISPLAY" >&2
    return 1
}

stop_xvfb() {
    if [ -f "$xvfb_pid" ]; then
        kill "$(cat "$xvfb_pid")" 2>/dev/null
        rm -f "$xvfb_pid"
    fi
}

case "$action" in
start)
    mkdir -p "$(dirname "$WINEPREFIX")"
    stop_xvfb
    start_xvfb || exit 1
    "$server" -p </dev/null >/dev/null 2>&1
    if ! "$wine" cmd /c exit </dev/null >/dev/null 2>&1; then
        echo "wine-session: $wine cannot run a program in $WINEPREFIX" >&2
        "$server" -k </dev/null >/dev/null 2>&1
        stop_xvfb
        exit 1
    fi
    # The session's Xvfb has no window manager: Wine then places the windows itself (unmanaged),
    # instead of waiting two seconds for a manager each time it hides a window.
    if [ -n "${DISPLAY:-}" ]; then
        "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    fi
    echo "Wine session running in $WINEPREFIX${DISPLAY:+ on $DISPLAY}"
    ;;
stop)
    "$server" -k </dev/null >/dev/null 2>&1
    "$server" -w </dev/null >/dev/null 2>&1
    stop_xvfb
    echo "Wine session ended"
    ;;
*)
    echo "usage: wine-session.sh start|stop WINE64 WINESERVER" >&2
    exit 2
    ;;
esac
