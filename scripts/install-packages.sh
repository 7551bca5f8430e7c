#!/usr/bin/env bash
# Installs whichever of the named Debian packages are missing; does nothing when all are there.
set -euo pipefail

# Asked by architecture: with a foreign architecture's copy also installed, a bare name
# answers once per copy. Packages that fit every architecture are filed under "all".
architecture=$(dpkg --print-architecture)
missing=()
for package in "$@"; do
    status=$(dpkg-query -W -f='${Status}\n' "$package:$architecture" "$package:all" 2>/dev/null || true)
    grep -qx "install ok installed" <<<"$status" || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing ${missing[*]}"
run_as_root=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}" >&2; exit 1; }
    run_as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${run_as_root[@]}" apt-get update -qq
"${run_as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
