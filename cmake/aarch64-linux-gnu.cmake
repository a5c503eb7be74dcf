# Cross build for 64-bit ARM Linux (Raspberry Pi 4 and 5 class) with Debian's cross toolchain
# (g++-aarch64-linux-gnu) and its arm64 multiarch development packages (libsdl2-dev:arm64, ...,
# installed beside the native ones; scripts/cross.sh arm64 installs them). Programs built here run
# under qemu-aarch64 user emulation (qemu-user-static), which CTest uses to run the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# The multiarch folders: libraries in /usr/lib/aarch64-linux-gnu (their CMake packages under its
# cmake/), headers in /usr/include, pkg-config files through the triplet's pkg-config.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")
# Native programs (the tests' tools: ffmpeg, ImageMagick, Xvfb) stay the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# The dynamic loader and libraries of the arm64 packages are the system's own (/lib/ld-linux-aarch64.so.1),
# so qemu needs no library root.
find_program(PELMO_QEMU_AARCH64 qemu-aarch64-static)
if(PELMO_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PELMO_QEMU_AARCH64})
endif()
