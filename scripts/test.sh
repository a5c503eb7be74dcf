#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal build with warnings as
# errors (build/) and an AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/); between
# the two, the release build of the programs with warnings as errors (build-release/), the scalar
# routes' tests (build-scalar/, PELMO_SIMD=OFF), the arm64 build's tests under emulation
# (build-arm64/, where its toolchain is installed) and the web page built and tested in headless
# Chromium (scripts/web_test.sh); then the threaded code's tests under ThreadSanitizer
# (build-tsan/); then runs every fuzz target for a short while (build-fuzz/, PELMO_FUZZ_SECONDS
# each, default 20). Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

pelmo_install_missing "${PELMO_BUILD_PACKAGES[@]}" "${PELMO_TEST_PACKAGES[@]}"
scripts/check_layers.sh
scripts/check_format.sh
jobs="${PELMO_JOBS:-$(nproc)}"  # PELMO_JOBS: fewer parallel jobs on a shared machine

cmake --preset dev
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# The optimised build that scripts/play.sh makes, with warnings as errors: its inlining reveals
# warnings that the test build's does not. Its own folder, the programs only.
cmake --preset release -B build-release -DPELMO_WERROR=ON -DPELMO_TESTS=OFF
cmake --build build-release -j"$jobs" --target pelmo pelmo-make-content pelmo-capture pelmo-inspect pelmo-export

# The scalar routes (what ARM and WebAssembly run) on this processor: the reader, the number
# scanner, the mesh transform and the texture halving built without their SSE2 routes, against the
# same tests (scanf, the filtered image, the component sums) as the SSE2 build above.
scalar_tests=(maths_test scene_tests image_codec_test render_tests)
cmake --preset scalar
cmake --build build-scalar -j"$jobs" --target "${scalar_tests[@]}"
ctest --test-dir build-scalar --output-on-failure -j"$jobs" -L "^($(IFS='|'; echo "${scalar_tests[*]}"))\$"

# The arm64 build and its tests under qemu (build-arm64/), where the cross toolchain and the arm64
# packages are installed: installing them brings the native libraries they share to their version,
# so the test command leaves that to scripts/cross.sh arm64.
if missing=$(pelmo_all_installed "${PELMO_ARM64_PACKAGES[@]}"); then
  PELMO_JOBS="$jobs" scripts/cross.sh arm64 --no-install
else
  echo "ARM64 cross build skipped: $missing is not installed (scripts/cross.sh arm64 installs what it needs)."
fi

PELMO_JOBS="$jobs" scripts/web_test.sh

cmake --preset asan
cmake --build build-asan -j"$jobs"
# intercept_tls_get_addr=0: GCC 12's runtime can misread a dynamic TLS block (Mesa's driver has
# them) as an old glibc header, and its leak checker then dies at exit with "Tracer caught
# signal 11" after a passing test. Leak checking itself stays on for everything.
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

# ThreadSanitizer over the tests of the threaded code (the capture's writer threads, pieces and
# ffmpeg pipes; the framework; the audio library's mixing; the scenes read ahead on background
# tasks), building only those tests and the tools
# they run. Mesa's rasteriser alone is suppressed (tests/tsan_mesa.supp). Reports of the programs
# the tests start go to build-tsan/tsan-reports/, and any there fails the phase too.
cmake --preset tsan
cmake --build build-tsan -j"$jobs" --target capture_parts_test capture_pieces_test capture_run_test framework_test \
  audio_test render_tests
rm -rf build-tsan/tsan-reports
mkdir -p build-tsan/tsan-reports
tsan_status=0
TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}:suppressions=$PWD/tests/tsan_mesa.supp:log_path=$PWD/build-tsan/tsan-reports/report" \
  ctest --test-dir build-tsan --output-on-failure -j"$jobs" -E '_NOT_BUILT$' || tsan_status=$?
if [ -n "$(ls -A build-tsan/tsan-reports)" ]; then
  cat build-tsan/tsan-reports/* >&2
  echo "ThreadSanitizer reported the races above (build-tsan/tsan-reports/)." >&2
  tsan_status=1
fi
if [ "$tsan_status" -ne 0 ]; then exit "$tsan_status"; fi

# Any crash, leak, timeout, out-of-memory or broken memory rule fails; no fuzzer runtime, no run.
fuzz_status=0
PELMO_JOBS="$jobs" scripts/fuzz.sh all "${PELMO_FUZZ_SECONDS:-20}" || fuzz_status=$?
if [ "$fuzz_status" -eq 3 ]; then
  echo "Fuzz targets skipped: clang-14's fuzzer runtime is not installed."
elif [ "$fuzz_status" -ne 0 ]; then
  exit "$fuzz_status"
fi

echo "All tests passed (build/, the web page, build-asan/, build-tsan/, and the fuzz targets' short runs)."
