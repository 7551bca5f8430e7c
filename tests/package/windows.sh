#!/usr/bin/env bash
# The Windows ZIP and installer of a MinGW-w64 build, made and checked as a Windows user would
# meet them, the installer run under Wine.
#
#   tests/package/windows.sh build WINDOWS_BUILD OUT          cpack: the ZIP and the installer, into OUT
#   tests/package/windows.sh check OUT HELP_TEXT_PROGRAM      the files, each program's resources, the README
#   tests/package/windows.sh install OUT PREFIX               /S into the Wine prefix: files, shortcut, Apps entry
#   tests/package/windows.sh remove OUT PREFIX                /S uninstall: nothing of it left behind
# Pipes end in a reader that reads everything: one that stops at the first match (grep -q)
# can leave the writer killed by SIGPIPE, which pipefail would count as a failure.
set -euo pipefail
action=$1
out=$2
fail() { echo "FAILED: $*" >&2; exit 1; }

if [[ $action == build ]]; then
    rm -rf "$3"
    cpack --config "$(realpath "$2")/CPackConfig.cmake" -B "$3"
    exit
fi
zips=("$out"/noiselife-*-windows-x64.zip)
installers=("$out"/noiselife-*-windows-x64.exe)
[[ ${#zips[@]} -eq 1 && -f ${zips[0]} && ${#installers[@]} -eq 1 && -f ${installers[0]} ]] ||
    fail "expected one ZIP and one installer in $out"
zip=${zips[0]}
installer=${installers[0]}
programs=(noiselife.exe noiselifew.exe noiselife.scr)
shipped=("${programs[@]}" README.txt copyright.txt)

# The strings of a program's version resource, a "Key=Value" line each.
version_strings() {
    wrestool -x --raw --type=16 "$1" | strings -el | awk '
        /^(CompanyName|FileDescription|FileVersion|InternalName|LegalCopyright|OriginalFilename|ProductName|ProductVersion|Comments)$/ { key = $0; next }
        key != "" { print key "=" $0; key = "" }'
}

check() {
    local help_program=$3 folder files expected
    folder=$(basename "$zip" .zip)
    files=$(unzip -Z1 "$zip" | sort)
    expected=$(printf "$folder/%s\n" "${shipped[@]}" | sort)
    [[ $files == "$expected" ]] || fail "the ZIP's files differ from the expected list:
$(diff <(echo "$expected") <(echo "$files") || true)"

    unpacked=$(mktemp -d)
    trap 'rm -rf "$unpacked"' EXIT
    unzip -q "$zip" -d "$unpacked"
    cd "$unpacked/$folder"
    local copyright program subsystem strings
    copyright=$(grep '^Copyright ' copyright.txt | tr -d '\r')
    for program in "${programs[@]}"; do
        [[ $(x86_64-w64-mingw32-nm "$program" 2>&1) == *"no symbols"* ]] || fail "$program is not stripped"
        subsystem=$(x86_64-w64-mingw32-objdump -p "$program" | awk '$1 == "Subsystem" { print $3, $4 }')
        case $program in
        noiselife.exe) [[ $subsystem == "(Windows CUI)" ]] || fail "$program is not a console program: $subsystem" ;;
        *) [[ $subsystem == "(Windows GUI)" ]] || fail "$program is not a window program: $subsystem" ;;
        esac
        # The icon at the four sizes Windows shows.
        wrestool -x --type=group_icon "$program" >icon.ico || fail "$program has no icon"
        [[ $(icotool -l icon.ico | grep -o -- '--width=[0-9]*' | sort -t= -k2 -n | tr '\n' ' ') == \
            "--width=16 --width=32 --width=48 --width=256 " ]] || fail "$program's icon sizes: $(icotool -l icon.ico)"
        strings=$(version_strings "$program")
        for line in "ProductName=Noise Life" "ProductVersion=$VERSION" "FileVersion=$VERSION" \
            "OriginalFilename=${program}" "LegalCopyright=$copyright" "CompanyName=the noiselife developers"; do
            grep -qxF "$line" <<<"$strings" || fail "$program's version lacks $line:
$strings"
        done
        grep -q '^FileDescription=Noise Life' <<<"$strings" || fail "$program has no description"
        # Crisp on a scaled desktop, and UTF-8 for what it hands to Windows.
        wrestool -x --raw --type=24 "$program" >manifest.xml || fail "$program has no manifest"
        grep -q '<dpiAwareness[^>]*>PerMonitorV2' manifest.xml || fail "$program's manifest is not per-monitor aware"
        grep -q '<activeCodePage[^>]*>UTF-8<' manifest.xml || fail "$program's manifest does not ask for UTF-8"
    done

    # Notepad's line ends, and every option the program itself lists.
    [[ $(grep -c $'\r$' README.txt) -eq $(wc -l <README.txt) ]] || fail "README.txt has lines without CR LF"
    local help option
    help=$("$help_program" --help) || fail "$help_program --help failed"
    for option in $(grep -o -- '^  --[a-z-]*' <<<"$help" | grep -v -e --window-id -e --root); do
        grep -qE -- "^$option( |\r?$)" README.txt || fail "README.txt does not explain $option"
    done

    [[ $(x86_64-w64-mingw32-objdump -f "$installer") == *"file format pei-x86-64"* ]] || fail "the installer is not a 64-bit program"
    [[ $(x86_64-w64-mingw32-objdump -p "$installer" | awk '$1 == "Subsystem" { print $3, $4 }') == "(Windows GUI)" ]] ||
        fail "the installer is not a window program"
    echo "checked: $(basename "$zip"), $(basename "$installer")"
}

export WINEDEBUG=-all
folder_in() { echo "$1/drive_c/Program Files/Noise Life"; }
shortcut_in() { echo "$1/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Noise Life.lnk"; }
# The Apps & Features entry, as the prefix's registry file holds it: a "name"=value line each.
apps_entry_in() {
    awk '/^\[/ { inside = ($0 ~ /^\[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Noise Life\]/) ; next }
         inside && /^"/' "$1/system.reg"
}

install() {
    local prefix=$3 folder entry file
    export WINEPREFIX=$prefix
    env -u DISPLAY wine "$installer" /S || fail "the installer ended with status $?"
    wineserver -w
    folder=$(folder_in "$prefix")
    for file in "${shipped[@]}" Uninstall.exe; do
        [[ -f $folder/$file ]] || fail "not installed: $file"
    done
    cmp -s "$folder/noiselifew.exe" <(unzip -p "$zip" "$(basename "$zip" .zip)/noiselifew.exe") ||
        fail "the installed program differs from the ZIP's"
    [[ -f $(shortcut_in "$prefix") ]] || fail "no Start menu shortcut"
    # The shortcut starts the window program, with its icon.
    [[ $(strings -el "$(shortcut_in "$prefix")") == *noiselifew.exe* ]] || fail "the shortcut does not start noiselifew.exe"
    # As the desktop's menu entry, it starts with the notice that F1 lists the keys.
    [[ $(strings -el "$(shortcut_in "$prefix")") == *--keys-notice* ]] || fail "the shortcut does not ask for the keys' notice"
    entry=$(apps_entry_in "$prefix")
    for line in '"DisplayName"="Noise Life"' "\"DisplayVersion\"=\"$VERSION\"" '"Publisher"="the noiselife developers"' \
        '"DisplayIcon"="C:\\Program Files\\Noise Life\\noiselifew.exe,0"' \
        '"UninstallString"="\"C:\\Program Files\\Noise Life\\Uninstall.exe\""'; do
        grep -qxF "$line" <<<"$entry" || fail "the Apps & Features entry lacks $line:
$entry"
    done
    echo "installed in $folder"
}

remove() {
    local prefix=$3 folder
    export WINEPREFIX=$prefix
    folder=$(folder_in "$prefix")
    # Only what is installed: a second run finds nothing to uninstall, and only checks.
    if [[ -e $folder ]]; then
        [[ -f $folder/Uninstall.exe ]] || fail "no uninstaller in $folder"
        # The uninstaller runs on from a copy of itself, so that it can remove the original:
        # Wine's server is waited out for it to finish.
        env -u DISPLAY wine "$folder/Uninstall.exe" /S || fail "the uninstaller ended with status $?"
        wineserver -w
    fi
    [[ ! -e $folder ]] || fail "left behind: $(find "$folder")"
    [[ ! -e $(shortcut_in "$prefix") ]] || fail "the Start menu shortcut is left behind"
    [[ -z $(apps_entry_in "$prefix") ]] || fail "the Apps & Features entry is left behind"
    echo "uninstalled"
}

VERSION=$(basename "$zip" | sed -E 's/^noiselife-(.*)-windows-x64\.zip$/\1/')
case $action in
check | install | remove) "$action" "$@" ;;
*) fail "unknown action $action" ;;
esac
