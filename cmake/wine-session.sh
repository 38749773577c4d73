#!/bin/sh
# wine-session.sh start|stop WINE64 WINESERVER: starts or ends the Wine session of WINEPREFIX.
# Start keeps the server running (-p) and boots the prefix (created on first use) with every stream on
# /dev/null: the service processes Wine leaves running inherit them and so hold no caller's pipe open.
set -u
action=$1
wine=$2
server=$3
: "${WINEPREFIX:?WINEPREFIX must be set}"
export WINEPREFIX

case "$action" in
start)
    mkdir -p "$(dirname "$WINEPREFIX")"
    "$server" -p </dev/null >/dev/null 2>&1
    if ! "$wine" cmd /c exit </dev/null >/dev/null 2>&1; then
        echo "wine-session: $wine cannot run a program in $WINEPREFIX" >&2
        "$server" -k </dev/null >/dev/null 2>&1
        exit 1
    fi
    echo "Wine session running in $WINEPREFIX"
    ;;
stop)
    "$server" -k </dev/null >/dev/null 2>&1
    "$server" -w </dev/null >/dev/null 2>&1
    echo "Wine session ended"
    ;;
*)
    echo "usage: wine-session.sh start|stop WINE64 WINESERVER" >&2
    exit 2
    ;;
esac
