#!/usr/bin/env bash
# The web page's test: builds the page (scripts/web.sh), serves it on 127.0.0.1, opens it in
# headless Chromium, starts it with a click and checks the music and the frames drawn at chosen
# times (tests/web/page_test.py). Skipped, with a message, where emscripten or chromium is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v emcmake > /dev/null || missing+=(emscripten)
command -v chromium > /dev/null || missing+=(chromium)
command -v python3 > /dev/null || missing+=(python3)
if [ ${#missing[@]} -gt 0 ]; then
  echo "web page test: skipped (not installed: ${missing[*]})"
  exit 0
fi
PELMO_WERROR=ON scripts/web.sh
python3 tests/web/page_test.py build-web/page build-web/content
