#!/bin/sh
# Makes or removes the Wine prefix that the tests of one run share.
#   tests/wine/prefix.sh create|remove DIRECTORY
set -eu
action=$1
export WINEPREFIX="$2" WINEDEBUG=-all

build() {
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    # Built with no display, and without offers to fetch Mono or Gecko, which the program
    # does not use: their dialogs would wait for a click.
    env -u DISPLAY -u WAYLAND_DISPLAY WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init &&
    # A window that gets the X input focus becomes the active one at once. By default Wine
    # waits for a window manager's WM_TAKE_FOCUS, which a bare X server never sends.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseTakeFocus /t REG_SZ /d N /f >/dev/null &&
    # Shortcuts that a test installs stay in the prefix, out of the real desktop's menu.
    wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /t REG_SZ /d '' /f >/dev/null &&
    # A Wine process that faults (Wine's own loader or a helper of it, now and then, as a
    # program starts on busy cores) ends there instead of waiting in the debugger for ever;
    # the tests then start the program once more (Running::Start).
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 1 /f >/dev/null &&
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d 'false' /f >/dev/null &&
    wineserver -w
}

# What Wine says with its error channel on, and the state of the machine around it, so that
# a prefix that will not start can be told apart from a full disk or a broken install.
explain() {
    echo "--- Wine would not start in a new prefix; what it says with its errors shown:"
    WINEDEBUG=-all,err+all,+loaddll wine cmd /c exit 2>&1 | tail -n 20 || true
    echo "--- $(wine --version 2>&1); $(id)"
    df -h "$WINEPREFIX" "${TMPDIR:-/tmp}" 2>&1 || true
    # Files of Wine's own packages that are missing or changed.
    ! command -v dpkg >/dev/null || dpkg --verify libwine wine64 2>&1 || true
}

case $action in
create)
    # A failed start is explained, then tried once more from nothing: a passing failure
    # (a server of the removed prefix still going away, say) should not cost the run.
    build || { explain >&2; echo "--- trying once more" >&2; build; }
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
