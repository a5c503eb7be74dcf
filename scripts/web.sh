#!/usr/bin/env bash
# Builds pelmo for web browsers into build-web/ and writes the page to build-web/page/ (pelmo.html,
# pelmo.js, pelmo.wasm, pelmo.data with the scenes and pictures, data/valdrin.mp3). The data is
# pelmo's own content from the native build/pelmo-make-content, or the folder PELMO_WEB_DATA names.
#   scripts/web.sh            build the page
#   scripts/web.sh --serve    build it, then serve it on http://127.0.0.1:8000/pelmo.html
#                             (PELMO_WEB_PORT: another port) until Ctrl+C
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

serve=0
case "${1:-}" in
  --serve) serve=1 ;;
  "") ;;
  *) echo "usage: $0 [--serve]" >&2; exit 1 ;;
esac

pelmo_install_missing "${PELMO_BUILD_PACKAGES[@]}" "${PELMO_WEB_PACKAGES[@]}"
jobs="${PELMO_JOBS:-$(nproc)}"
# Emscripten's tools run on node and need Debian's node modules (acorn) where node is not Debian's.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

content="build-web/content"
if [ -n "${PELMO_WEB_DATA:-}" ]; then
  content="$PELMO_WEB_DATA"
else
  # The native generator writes a fresh copy; only files that changed replace the page's (and
  # those it no longer makes go), so an unchanged content does not relink the page.
  if [ ! -f build/CMakeCache.txt ]; then
    cmake --preset dev
  fi
  cmake --build build -j"$jobs" --target pelmo-make-content
  fresh="build-web/content.new"
  rm -rf "$fresh"
  mkdir -p "$content"
  build/pelmo-make-content --out "$fresh" > /dev/null
  for file in "$fresh"/*; do
    cmp -s "$file" "$content/${file##*/}" || cp "$file" "$content/"
  done
  for file in "$content"/*; do  # what the generator no longer makes
    [ -e "$fresh/${file##*/}" ] || rm -f "$file"
  done
  rm -rf "$fresh"
fi
[ -f "$content/valdrin.mp3" ] || { echo "$content has no valdrin.mp3" >&2; exit 1; }

emcmake cmake --preset web -DPELMO_WERROR="${PELMO_WERROR:-OFF}" -DPELMO_WEB_DATA="$(realpath "$content")" \
  > /dev/null
cmake --build build-web -j"$jobs" --target pelmo
echo "The page: build-web/page/pelmo.html ($(du -sh build-web/page | cut -f1) in all)"

if [ "$serve" -eq 1 ]; then
  port="${PELMO_WEB_PORT:-8000}"
  echo "Serving on http://127.0.0.1:$port/pelmo.html (Ctrl+C to stop)"
  exec python3 -m http.server --bind 127.0.0.1 --directory build-web/page "$port"
fi
