# Debian packages pelmo needs, and a function that installs only those dpkg reports missing.
# Sourced by play.sh and test.sh.

# To build and run the program and its tools.
PELMO_BUILD_PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libx11-dev libwayland-dev libgl-dev libegl-dev libopengl-dev libgl1-mesa-dri libegl-mesa0
  libmpg123-dev libjpeg-dev libpng-dev libdeflate-dev zlib1g-dev libsquish-dev libmp3lame-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg
)
# Further tools the tests use (emscripten and chromium: the web page's build and its browser test;
# clang-14 with its fuzzer runtime builds the fuzz targets; weston: the Wayland tests).
PELMO_TEST_PACKAGES=(imagemagick xvfb weston assimp-utils clang-format emscripten libstb-dev chromium python3 clang-14
  libclang-rt-14-dev)
# To build the web page (scripts/web.sh) and serve it.
PELMO_WEB_PACKAGES=(emscripten libstb-dev python3)

# Installs the named packages that are not installed yet (apt-get update first, only when needed).
pelmo_install_missing() {
  local missing=() package
  for package in "$@"; do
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
