#!/usr/bin/env bash
# Runs a libFuzzer target of fuzz/ for a number of seconds (builds build-fuzz/ with clang-14 first):
#
#   scripts/fuzz.sh TARGET SECONDS [LIBFUZZER OPTIONS...]
#   scripts/fuzz.sh all SECONDS      every target for SECONDS, PELMO_JOBS (at most 4) at a time
#
# TARGET: ase_reader, bmp_decoder, dds_decoder, jpeg_decoder, png_decoder, d3dx_texture,
# mp3_decoder, capture_options. Seeds: the generated ones (build-fuzz/seeds/) and, for the reader, ../shared/corpus/
# where it exists, read from there. New inputs go to build-fuzz/corpus/TARGET/ (kept between runs;
# PELMO_FUZZ_CORPUS=DIR names another), findings to build-fuzz/findings/, output to
# build-fuzz/logs/ (build-fuzz/logs/all/ for all). PELMO_FUZZ_WORKERS=N runs N processes of one
# target on a shared corpus (each gets the options, so -runs=R means N x R executions). Exits
# non-zero on any crash, leak, timeout, out-of-memory or broken memory rule; exits 3 when clang's
# fuzzer runtime is missing (scripts/packages.sh installs it).
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(ase_reader bmp_decoder dds_decoder jpeg_decoder png_decoder d3dx_texture mp3_decoder capture_options)
if [ $# -lt 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh TARGET|all SECONDS [LIBFUZZER OPTIONS...]  (targets: ${targets[*]})" >&2
  exit 1
fi
target=${1%_fuzz}
seconds=$2
shift 2
if [ "$target" != all ] && ! [[ " ${targets[*]} " == *" $target "* ]]; then
  echo "scripts/fuzz.sh: no target $1 (targets: ${targets[*]})" >&2
  exit 1
fi

# The reader's seeds include the real exports of ../shared/corpus. A clone without ../shared fuzzes
# from the generated seeds alone; under continuous integration (CI set) the corpus must be there.
if [[ "$target" == all || "$target" == ase_reader ]] && [ ! -f ../shared/corpus/SOURCES.tsv ]; then
  missing="scripts/fuzz.sh: no corpus at $(realpath -m ../shared/corpus)"
  case "${CI:-}" in
    "" | 0 | false) echo "$missing: the reader starts from the generated seeds alone" >&2 ;;
    *)
      echo "$missing; CI is set: it must be there" >&2
      exit 1
      ;;
  esac
fi

# The fuzzer runtime comes with clang: without it there is nothing to build.
runtime=$(clang++-14 -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null || true)
if [ -z "$runtime" ] || [ ! -f "$runtime" ]; then
  echo "scripts/fuzz.sh: clang-14's fuzzer runtime is not installed (packages clang-14, libclang-rt-14-dev)" >&2
  exit 3
fi

jobs="${PELMO_JOBS:-4}"
if [ "$jobs" -gt 4 ]; then jobs=4; fi  # the machine is shared
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  cmake --preset fuzz >/dev/null
fi
cmake --build build-fuzz -j"$jobs" --target pelmo_fuzzers >/dev/null
build-fuzz/fuzz/pelmo-fuzz-seeds build-fuzz/seeds
# Logs of single-target runs in build-fuzz/logs/, of runs of every target in build-fuzz/logs/all/
# (so that the test command's short runs leave a long run's logs alone).
logs_dir=build-fuzz/logs
if [ "$target" = all ]; then logs_dir=build-fuzz/logs/all; fi
mkdir -p build-fuzz/findings "$logs_dir"

# Sanitizer settings for every run: a smaller quarantine keeps the resident size near the real one.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=64:detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# run_target NAME LOG SECONDS CORPUS [OPTIONS...]: one fuzzer run, its output in build-fuzz/logs/LOG.log.
run_target() {
  local name=$1 log=$2 time=$3 corpus=$4
  shift 4
  local seeds=() options=(-timeout=10 -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$name-")
  case "$name" in
    ase_reader)
      seeds=(build-fuzz/seeds/ase)
      if [ -d ../shared/corpus ]; then seeds+=(../shared/corpus); fi
      options+=(-dict=fuzz/ase.dict -max_len=16384 -rss_limit_mb=1536 -malloc_limit_mb=64) ;;
    d3dx_texture)
      seeds=(build-fuzz/seeds/bmp build-fuzz/seeds/dds build-fuzz/seeds/jpeg build-fuzz/seeds/png)
      options+=(-max_len=65536 -rss_limit_mb=1536 -malloc_limit_mb=64) ;;
    mp3_decoder)
      seeds=(build-fuzz/seeds/mp3)
      options+=(-max_len=65536 -rss_limit_mb=1536 -malloc_limit_mb=64) ;;
    capture_options)
      seeds=(build-fuzz/seeds/capture)
      options+=(-dict=fuzz/capture.dict -max_len=512 -rss_limit_mb=1536 -malloc_limit_mb=64) ;;
    *)
      seeds=("build-fuzz/seeds/${name%_decoder}")
      options+=(-max_len=65536 -rss_limit_mb=1536 -malloc_limit_mb=64) ;;
  esac
  mkdir -p "$corpus"
  "build-fuzz/fuzz/${name}_fuzz" "${options[@]}" -max_total_time="$time" "$@" "$corpus" "${seeds[@]}" \
    >"$logs_dir/$log.log" 2>&1
}

# One line per target: executions (all its logs; with -fork, the last count of each), and what
# ended a failed run or what a -fork run with -ignore_... went past.
summary() {
  local name=$1 status=$2 logs=("$logs_dir/$1".*log) runs log forked
  runs=$({ grep -ho 'stat::number_of_executed_units: *[0-9]*' "${logs[@]}" || true; } | awk '{s += $2} END {print s + 0}')
  for log in "${logs[@]}"; do
    forked=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1 || true)
    if [ -n "$forked" ]; then
      runs=$((runs + $(echo "$forked" | sed -E 's/^#([0-9]+):.*/\1/')))
      echo "fuzz $name ($(basename "$log")): $(echo "$forked" | grep -oE 'oom/timeout/crash: [0-9/]+')"
    fi
  done
  if [ "$status" -eq 0 ]; then
    echo "fuzz $name: $runs executions, no finding"
  else
    echo "fuzz $name: FAILED (exit $status) after $runs executions; from $logs_dir/$name*.log:"
    cat "${logs[@]}" | grep -E '^==[0-9]+==|^SUMMARY|ERROR|memory rule|Test unit written|runtime error' | head -20 || true
  fi
}

if [ "$target" != all ]; then
  rm -f "$logs_dir/$target".*log
  workers="${PELMO_FUZZ_WORKERS:-1}"
  corpus="${PELMO_FUZZ_CORPUS:-build-fuzz/corpus/$target}"
  status=0
  if [ "$workers" -le 1 ]; then
    run_target "$target" "$target" "$seconds" "$corpus" "$@" || status=$?
  else
    pids=()
    for ((i = 1; i <= workers; ++i)); do
      run_target "$target" "$target.$i" "$seconds" "$corpus" -seed="$i" "$@" &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || status=$?; done
  fi
  summary "$target" "$status"
  exit "$status"
fi

# Every target, a few at a time, each on a fresh corpus so that a run does not depend on earlier ones.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  (
    status=0
    rm -f "$logs_dir/$name".*log
    run_target "$name" "$name" "$seconds" "$scratch/$name" "$@" || status=$?
    echo "$status" >"$scratch/$name.status"
  ) &
done
wait
for name in "${targets[@]}"; do
  status=$(cat "$scratch/$name.status" 2>/dev/null || echo 1)
  summary "$name" "$status"
  if [ "$status" -ne 0 ]; then failed=1; fi
done
exit "$failed"
