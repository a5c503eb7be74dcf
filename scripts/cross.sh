#!/usr/bin/env bash
# scripts/cross.sh arm64 [--no-install]: builds pelmo, its tools and its tests for 64-bit ARM Linux
# (Raspberry Pi 4 and 5 class) into build-arm64/ with Debian's cross toolchain and arm64 multiarch
# packages (installed first where missing, unless --no-install), then runs the tests under
# qemu-aarch64 user emulation, Mesa's software renderer (llvmpipe, arm64) drawing the OpenGL ones.
# Exits non-zero on the first failure.
#
# Left out of the emulated run, because they start the build's own programs as processes
# (pelmo, pelmo-inspect, pelmo-capture, pelmo-make-content, or the test program itself again),
# which the kernel runs only where qemu is registered for arm64 programs (binfmt_misc, which a
# container does not have): the executables pelmo_headless_test, pelmo_process_test,
# capture_run_test, content_test, export_test, gltf_validator_test and package_test, and the
# cases named in starts_programs below. Also left out:
# the one case that draws with multisampling, as llvmpipe's multisampled drawing crashes in its
# generated code under qemu-aarch64 (Mesa 22.3, LLVM 15; the same drawing without samples passes),
# and the one that needs the music's decoding to keep up with an output device running in real
# time, which emulation on a busy machine does not always do.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

if [ "${1:-}" != arm64 ]; then
  echo "usage: scripts/cross.sh arm64 [--no-install]" >&2
  exit 2
fi
if [ "${2:-}" != --no-install ]; then
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" dpkg --add-architecture arm64
  fi
  pelmo_install_missing "${PELMO_ARM64_PACKAGES[@]}"
fi
jobs="${PELMO_JOBS:-$(nproc)}"

cmake --preset arm64
cmake --build build-arm64 -j"$jobs"

starting_programs='^(pelmo_headless_test|pelmo_process_test|capture_run_test|content_test|export_test|gltf_validator_test|package_test)$'
starts_programs=(
  'Tweaks/ProcessTweakSwitch\.'                      # the test program again, per case
  'Corpus\.Inspect' 'Inspect\.' 'DataFiles\.Inspect'  # pelmo-inspect
  'DemoPixels\.(ProgramExits|BundledContent|RenderSizes|BackendsDraw)' 'Drivers/OldDriverChoice\.'  # pelmo, pelmo-make-content
  'InstalledTree\.(Launcher|Capture)'                # the installed launcher and pelmo-capture
)
multisampling='GlRenderSize\.TwiceTheSizeWithMultisampling'
real_time='AudioTest\.StreamPlaysOnceToItsEndAtTheOutputRate'
excluded="$(IFS='|'; echo "${starts_programs[*]}")|$multisampling|$real_time"
start=$(date +%s)
ctest --test-dir build-arm64 --output-on-failure -j"$jobs" -LE "$starting_programs" -E "$excluded"
echo "arm64 tests under qemu-aarch64: $(( $(date +%s) - start )) s"
