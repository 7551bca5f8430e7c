#!/usr/bin/env bash
# The Debian package of a build, made and checked as a user and the archive would see it.
#
#   tests/package/package.sh build BUILD      cpack -G DEB, into BUILD/package
#   tests/package/package.sh check BUILD      its fields, its files, the validators and lintian
#   tests/package/package.sh install BUILD    apt-get install, then what the installed program offers
#   tests/package/package.sh remove BUILD     apt-get remove, then nothing of it left behind
#   tests/package/package.sh filter BUILD     a name filter that reaches the installed tests
#                                             installs nothing
#
# Installing and removing change the system: they run only with NOISELIFE_INSTALL_TESTS=1 and
# need root (or sudo without a password); otherwise they are skipped.
set -euo pipefail
action=$1
build=$(realpath "$2")
fail() { echo "FAILED: $*" >&2; exit 1; }

if [[ $action == build ]]; then
    rm -rf "$build/package"
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build/package"
    exit
fi
debs=("$build"/package/noiselife_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one package in $build/package"
deb=${debs[0]}

# Every file the package must hold, and nothing else.
expected_files() {
    local id
    id=$(dpkg-deb -c "$deb" | grep -o 'usr/share/metainfo/[^ ]*\.metainfo\.xml$' || true)
    [[ -n $id ]] || fail "no AppStream metadata in usr/share/metainfo"
    printf '%s\n' usr/bin/noiselife usr/share/applications/noiselife.desktop \
        usr/share/doc/noiselife/changelog.gz usr/share/doc/noiselife/copyright \
        usr/share/icons/hicolor/64x64/apps/noiselife.png usr/share/icons/hicolor/scalable/apps/noiselife.svg \
        usr/share/man/man6/noiselife.6.gz usr/libexec/xscreensaver/noiselife \
        usr/share/xscreensaver/config/noiselife.xml "$id" | sort
}

as_root() {
    if [[ $(id -u) -eq 0 ]]; then "$@"
    elif sudo -n true 2>/dev/null; then sudo -n "$@"
    else echo "needs root, or sudo without a password: skipped"; exit 77
    fi
}

check() {
    [[ $(dpkg-deb -f "$deb" Package) == noiselife ]] || fail "package name"
    [[ -n $(dpkg-deb -f "$deb" Version) ]] || fail "no version"
    [[ $(dpkg-deb -f "$deb" Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "maintainer: $(dpkg-deb -f "$deb" Maintainer)"
    [[ -n $(dpkg-deb -f "$deb" Section) ]] || fail "no section"
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in libsdl2-2.0-0 libx11-6; do
        grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
    done
    if grep -qE -- '-dev( |,|$)' <<<"$depends"; then fail "Depends names build packages: $depends"; fi

    local files
    files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort)
    [[ $files == "$(expected_files)" ]] || fail "files differ from the expected list:
$(diff <(expected_files) <(echo "$files") || true)"

    unpacked=$(mktemp -d)
    trap 'rm -rf "$unpacked"' EXIT
    dpkg-deb -x "$deb" "$unpacked"
    desktop-file-validate "$unpacked/usr/share/applications/noiselife.desktop" || fail "desktop entry"
    appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml || fail "AppStream metadata"
    local warnings page
    warnings=$(MANWIDTH=80 man --warnings -l "$unpacked/usr/share/man/man6/noiselife.6.gz" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "manual page warnings: $warnings"
    page=$(MANWIDTH=80 man -l "$unpacked/usr/share/man/man6/noiselife.6.gz" 2>/dev/null)
    for heading in NAME SYNOPSIS DESCRIPTION OUTPUT "EXIT STATUS" FILES; do
        grep -q "^$heading" <<<"$page" || fail "manual page lacks $heading"
    done
    # 64 x 64, as its place in the icon theme says.
    [[ $(od -An -tx1 -j16 -N8 "$unpacked/usr/share/icons/hicolor/64x64/apps/noiselife.png" | tr -d ' \n') == 0000004000000040 ]] ||
        fail "the PNG icon is not 64 x 64"

    local report
    report=$(lintian "$deb" 2>&1 | grep -E '^[EW]: ' || true)
    [[ -z $report ]] || fail "lintian:
$report"
    echo "package checked: $(basename "$deb")"
}

installing() {
    [[ ${NOISELIFE_INSTALL_TESTS:-} == 1 ]] || { echo "installs only with NOISELIFE_INSTALL_TESTS=1: skipped"; exit 77; }
}

installed() {
    dpkg-query -W -f='${Status}' noiselife 2>/dev/null | grep -q ' installed$'
}

install() {
    installing
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
    [[ $(dpkg-query -W -f='${Status}' noiselife) == "install ok installed" ]] || fail "not installed"
    [[ -x /usr/bin/noiselife ]] || fail "no /usr/bin/noiselife"
    [[ -f /usr/share/applications/noiselife.desktop ]] || fail "not in the menu data"
    [[ $(man -w noiselife 2>/dev/null) == /usr/share/man/man6/noiselife.6.gz ]] || fail "man noiselife finds no page"
    # Where xscreensaver looks for its display modes and their settings.
    [[ $(readlink -f /usr/libexec/xscreensaver/noiselife) == /usr/bin/noiselife ]] || fail "no xscreensaver display mode"
    grep -q '<screensaver name="noiselife"' /usr/share/xscreensaver/config/noiselife.xml || fail "no xscreensaver settings file"
    echo "installed: $(dpkg-query -W -f='${Package} ${Version}' noiselife)"
}

remove() {
    installing
    # Only what is installed: apt-get knows no package of this name otherwise.
    if installed; then
        as_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq noiselife >/dev/null
    fi
    local status left
    status=$(dpkg-query -W -f='${Status}' noiselife 2>/dev/null || true)
    [[ -z $status || $status == "unknown ok not-installed" || $status == "deinstall ok not-installed" ]] ||
        fail "still known to dpkg as: $status"
    left=$(expected_files | while read -r file; do [[ -e /$file ]] && echo "/$file"; done || true)
    [[ -z $left ]] || fail "left behind: $left"
    echo "removed"
}

# A contributor's filter by name, as one picking a few tests by hand would write it, pulls in
# the installed copy's tests and the install and remove steps they need: it must leave the
# system as it was.
filter() {
    if installed; then echo "noiselife is installed already, so nothing can be told: skipped"; exit 77; fi
    # dpkg's log tells an install that the run's own remove step undid.
    local log changes=/var/log/dpkg.log before
    before=$(grep -c ' noiselife:' $changes 2>/dev/null || true)
    log=$(env -u NOISELIFE_INSTALL_TESTS ctest --test-dir "$build" -R '^Installed\.' 2>&1) || fail "the filtered run failed:
$log"
    grep -q 'Installed\.' <<<"$log" || fail "the filter reached no installed tests:
$log"
    for step in install remove; do
        grep -Eq "package\.$step \.+\*+Skipped" <<<"$log" || fail "package.$step was not skipped:
$log"
    done
    [[ $(grep -c ' noiselife:' $changes 2>/dev/null || true) == "$before" ]] || fail "a name filter installed the package:
$(tail -n 5 $changes)"
    if installed; then fail "a name filter left the package installed"; fi
    echo "the filtered run installed nothing"
}

case $action in
check | filter | install | remove) "$action" ;;
*) fail "unknown action $action" ;;
esac
