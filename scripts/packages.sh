# Debian packages pelmo needs, and a function that installs only those dpkg reports missing.
# Sourced by play.sh and test.sh.

# To build and run the program and its tools (librsvg2-bin: the icon's PNG renderings).
PELMO_BUILD_PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libx11-dev libwayland-dev libgl-dev libegl-dev libopengl-dev libgl1-mesa-dri libegl-mesa0
  libmpg123-dev libjpeg-dev libpng-dev libdeflate-dev zlib1g-dev libsquish-dev libmp3lame-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  ffmpeg
  librsvg2-bin
)
# Further tools the tests use (emscripten and chromium: the web page's build and its browser test;
# clang-14 with its fuzzer runtime builds the fuzz targets; the validators of the desktop entry,
# the AppStream metadata and the manual pages, and the package's tools; nodejs and npm run the
# Khronos glTF validator, which the export test installs from npm into build/gltf-validator/;
# weston: the Wayland tests; Assimp's command and library, which the reader's benchmarks compare
# against).
PELMO_TEST_PACKAGES=(imagemagick xvfb weston assimp-utils libassimp-dev clang-format emscripten libstb-dev chromium
  python3 clang-14 libclang-rt-14-dev desktop-file-utils appstream man-db dpkg-dev file lintian nodejs npm)
# To build the Debian package (scripts/package.sh): CPack's dependency list comes from
# dpkg-shlibdeps, which reads the binaries with file; lintian checks the result.
PELMO_PACKAGE_PACKAGES=(dpkg-dev file lintian)
# To time the frames a window shows on an X server (scripts/measure_live.sh --frames, --fullscreen):
# the DAMAGE extension's client library, the F1 key sent, a window manager to measure under.
PELMO_MEASURE_PACKAGES=(python3 libxdamage1 xdotool openbox)
# To build the web page (scripts/web.sh) and serve it.
PELMO_WEB_PACKAGES=(emscripten libstb-dev python3)
# To cross-build for 64-bit ARM and run the tests under emulation (scripts/cross.sh arm64): Debian's
# cross toolchain, qemu's user emulation and the arm64 development packages (multiarch, beside the
# native ones; installing them may first bring the native libraries they share to the same version).
PELMO_ARM64_PACKAGES=(g++-aarch64-linux-gnu qemu-user-static
  libsdl2-dev:arm64 libx11-dev:arm64 libwayland-dev:arm64 libgl-dev:arm64 libegl-dev:arm64 libopengl-dev:arm64
  libgl1-mesa-dri:arm64 libegl-mesa0:arm64 libmpg123-dev:arm64 libjpeg-dev:arm64 libpng-dev:arm64
  libdeflate-dev:arm64 zlib1g-dev:arm64 libsquish-dev:arm64 libmp3lame-dev:arm64 libgtest-dev:arm64
  libgmock-dev:arm64)

# Whether every named package is installed (prints the first one missing).
pelmo_all_installed() {
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$package"
      return 1
    fi
  done
}

# Installs the named packages that are not installed yet (apt-get update first, only when needed).
pelmo_install_missing() {
  local missing=() package
  for package in "$@"; do
    # Node.js from elsewhere (NodeSource) brings npm itself and conflicts with Debian's npm package.
    if [ "$package" = npm ] && command -v npm >/dev/null 2>&1; then
      continue
    fi
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}
