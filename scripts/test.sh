#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal build with warnings as
# errors (build/) and an AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/).
# Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

pelmo_install_missing "${PELMO_BUILD_PACKAGES[@]}" "${PELMO_TEST_PACKAGES[@]}"
scripts/check_layers.sh
jobs="${PELMO_JOBS:-$(nproc)}"  # PELMO_JOBS: fewer parallel jobs on a shared machine

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMO_WERROR=ON -DPELMO_TESTS=ON -DPELMO_BENCHMARKS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMO_WERROR=ON -DPELMO_SANITIZE=ON \
  -DPELMO_TESTS=ON -DPELMO_BENCHMARKS=OFF
cmake --build build-asan -j"$jobs"
# intercept_tls_get_addr=0: GCC 12's runtime can misread a dynamic TLS block (Mesa's driver has
# them) as an old glibc header, and its leak checker then dies at exit with "Tracer caught
# signal 11" after a passing test. Leak checking itself stays on for everything.
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "All tests passed (build/ and build-asan/)."
