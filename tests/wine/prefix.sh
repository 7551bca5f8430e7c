#!/bin/sh
# Makes or removes the Wine prefix that the tests of one run share.
#   tests/wine/prefix.sh create|remove DIRECTORY
set -eu
action=$1
export WINEPREFIX="$2" WINEDEBUG=-all
case $action in
create)
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    # Built with no display, and without offers to fetch Mono or Gecko, which the program
    # does not use: their dialogs would wait for a click.
    env -u DISPLAY -u WAYLAND_DISPLAY WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init
    # A window that gets the X input focus becomes the active one at once. By default Wine
    # waits for a window manager's WM_TAKE_FOCUS, which a bare X server never sends.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseTakeFocus /t REG_SZ /d N /f >/dev/null
    wineserver -w
    ;;
remove)
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    ;;
*)
    echo "usage: $0 create|remove DIRECTORY" >&2
    exit 2
    ;;
esac
