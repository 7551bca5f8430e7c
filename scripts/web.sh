#!/usr/bin/env bash
# The page: the program as WebAssembly, with the page that loads it, as static files.
#
#   scripts/web.sh build OUT       builds it (installing what the build needs) into the folder OUT:
#                                  every file the page loads, and nothing else
#   scripts/web.sh serve [PORT]    builds it into build/web-page and serves it on 127.0.0.1
set -euo pipefail
action=${1:-}
case $action in
build) [[ $# -eq 2 ]] || { echo "usage: $0 build OUT" >&2; exit 2; }; out=$(realpath -m "$2") ;;
serve) [[ $# -le 2 ]] || { echo "usage: $0 serve [PORT]" >&2; exit 2; }; port=${2:-8000} ;;
*) echo "usage: $0 build OUT | serve [PORT]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."

scripts/install-packages.sh web
export NODE_PATH=/usr/share/nodejs  # Debian's emscripten optimizes with Debian's Node modules
# NOISELIFE_HOMEPAGE, when set, is the project's address that the page links to.
emcmake cmake -S . -B build/web-release -G Ninja -DCMAKE_BUILD_TYPE=Release "-DNOISELIFE_HOMEPAGE=${NOISELIFE_HOMEPAGE:-}" >/dev/null
cmake --build build/web-release
page=build/web-release/page  # the build's folder of the page's files

if [[ $action == build ]]; then
    mkdir -p "$out"
    cp -r "$page"/. "$out"/
    echo "The page is in $out"
else
    rm -rf build/web-page
    cp -r "$page" build/web-page
    echo "Serving the page at http://127.0.0.1:$port/ (Ctrl+C stops)"
    exec python3 -m http.server --bind 127.0.0.1 --directory build/web-page "$port"
fi
