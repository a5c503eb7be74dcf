#!/usr/bin/env bash
# Measures live playback: runs a pelmo binary for SECONDS (default 20) from the repository root and
# prints, every 2 seconds, the CPU it used in that span (cores, user + system, every thread) and its
# resident memory, then the average over the run after its first 4 seconds (start-up and loading).
# Usage: scripts/measure_live.sh [BINARY] [SECONDS]; the environment chooses the display (DISPLAY,
# or SDL_VIDEODRIVER=offscreen for headless) and the sound (SDL_AUDIODRIVER=dummy).
set -euo pipefail
cd "$(dirname "$0")/.."
binary="${1:-build/pelmo}"
seconds="${2:-20}"
ticks=$(getconf CLK_TCK)

"$binary" > /dev/null 2>&1 &
pid=$!
cpu_of() { local stat; read -r -a stat < /proc/$pid/stat; echo $((stat[13] + stat[14])); }
previous=0 at4=0 time4=0
for ((i = 2; i <= seconds; i += 2)); do
  sleep 2
  [ -r /proc/$pid/stat ] || break
  cpu=$(cpu_of)
  rss=$(awk '/VmRSS/ {print int($2 / 1024)}' /proc/$pid/status)
  awk -v c=$((cpu - previous)) -v t="$ticks" -v i=$i -v r="$rss" \
    'BEGIN { printf "%3d s: %5.2f cores, %4d MiB\n", i, c / t / 2, r }'
  previous=$cpu
  if [ $i -eq 4 ]; then at4=$cpu time4=$(date +%s.%N); fi
done
end=$(date +%s.%N)
kill -TERM $pid 2> /dev/null || true
wait $pid 2> /dev/null || true
awk -v c=$((previous - at4)) -v t="$ticks" -v a="$time4" -v b="$end" \
  'BEGIN { printf "playback after 4 s: %.2f cores on average\n", c / t / (b - a) }'
