#!/usr/bin/env bash
# Checks that every #include "..." follows the layering: the program folders see only the
# platform's public headers (platform/api/), each program folder includes only its own layer or
# lower ones, each platform folder only the platform folders it builds on, and each tool
# (tools/<name>/) only its own folder and what the program may include: never a platform folder
# other than platform/api/, nor the test helpers (tests/, bench/ and fuzz/ may include anything).
# Prints each violation; exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# The layer a file belongs to.
layer_of() {
  case "$1" in
    maths/*) echo maths ;;
    animation/*) echo animation ;;
    scene/*) echo scene ;;
    render/*) echo render ;;
    parts/*) echo parts ;;
    app/*) echo app ;;
    platform/*/*) local rest=${1#platform/}; echo "platform_${rest%%/*}" ;;
    tools/*/*) local rest=${1#tools/}; echo "tool_${rest%%/*}" ;;
    tests/* | bench/* | fuzz/*) echo outside ;;
    *) echo unknown ;;
  esac
}

# What each layer may include, by the layers of the included headers.
allowed_for() {
  case "$1" in
    maths) echo "maths" ;;
    animation) echo "animation maths platform_api" ;;
    scene) echo "scene animation maths platform_api" ;;
    render) echo "render scene animation maths platform_api" ;;
    parts) echo "parts render scene animation maths platform_api" ;;
    app) echo "app parts render scene animation maths platform_api" ;;
    platform_api) echo "platform_api" ;;
    platform_device) echo "platform_device platform_api" ;;
    platform_files) echo "platform_files platform_api" ;;
    platform_recording) echo "platform_recording platform_device platform_api" ;;
    platform_image) echo "platform_image platform_device platform_api" ;;
    platform_d3dx) echo "platform_d3dx platform_image platform_device platform_api" ;;
    platform_gl) echo "platform_gl platform_device platform_api" ;;
    platform_framework) echo "platform_framework platform_gl platform_api" ;;
    platform_audio) echo "platform_audio platform_api" ;;
    platform_tasks) echo "platform_tasks platform_api" ;;
    platform_heap) echo "platform_heap platform_api" ;;
    platform_files) echo "platform_files platform_api" ;;
    platform_testing) echo "platform_testing platform_gl platform_device platform_api" ;;
    # The capture finds the installed data as the launcher does, with the launcher's data search.
    tool_pelmo-capture) echo "$1 tool_pelmo-launcher $(allowed_for app)" ;;
    tool_*) echo "$1 $(allowed_for app)" ;;  # its own folder and what the program sees
    *) echo "" ;;
  esac
}

status=0
while IFS= read -r file; do
  from=$(layer_of "$file")
  [ "$from" = unknown ] && continue
  while IFS= read -r included; do
    [ -n "$included" ] || continue
    case "$included" in */*) ;; *) continue ;; esac  # a header beside the file
    to=$(layer_of "$included")
    [ "$from" = outside ] && continue  # tests, benchmarks and fuzz targets include anything
    if [ "$to" = outside ] || [ "$to" = unknown ]; then
      echo "$file: includes $included, which is no part of the program or platform"; status=1
      continue
    fi
    if ! [[ " $(allowed_for "$from") " == *" $to "* ]]; then
      echo "$file: includes $included (${from} may include only: $(allowed_for "$from"))"; status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp')

if [ "$status" -ne 0 ]; then
  echo "Include layering violated (see scripts/check_layers.sh for the rules)." >&2
else
  echo "Include layering: every include follows the layers."
fi
exit "$status"
