#!/usr/bin/env bash
# Measures live playback: runs a pelmo binary for SECONDS (default 20) from the repository root and
# prints, every 2 seconds, the CPU it used in that span (cores, user + system, every thread) and its
# resident memory, then the average over the run after its first 4 seconds (start-up and loading).
# With --frames (on an X server: DISPLAY set) it also times every frame the window shows, from
# outside (scripts/frame_intervals.py, through the X server's DAMAGE extension), and prints the
# distribution of the intervals between them after the first 4 seconds: median, 95th percentile,
# share over 20 ms, frames per second. --fullscreen switches to full screen (F1) once the window is
# up; --cpus LIST runs the binary on those processors only (taskset -c LIST).
# Usage: scripts/measure_live.sh [--frames] [--fullscreen] [--cpus LIST] [BINARY] [SECONDS]; the
# environment chooses the display (DISPLAY, or SDL_VIDEODRIVER=offscreen for headless) and the
# sound (SDL_AUDIODRIVER=dummy).
set -euo pipefail
cd "$(dirname "$0")/.."
frames=0 fullscreen=0 cpus=""
while [ $# -gt 0 ]; do
  case "$1" in
    --frames) frames=1; shift ;;
    --fullscreen) fullscreen=1; shift ;;
    --cpus) cpus="$2"; shift 2 ;;
    *) break ;;
  esac
done
binary="${1:-build/pelmo}"
seconds="${2:-20}"
ticks=$(getconf CLK_TCK)
if [ "$frames" -eq 1 ] || [ "$fullscreen" -eq 1 ]; then
  if [ -z "${DISPLAY:-}" ]; then
    echo "measure_live.sh: --frames and --fullscreen need an X server (DISPLAY)" >&2
    exit 2
  fi
  source scripts/packages.sh
  pelmo_install_missing "${PELMO_MEASURE_PACKAGES[@]}" >&2
fi

launch=("$binary")
[ -n "$cpus" ] && launch=(taskset -c "$cpus" "$binary")
"${launch[@]}" > /dev/null 2>&1 &
pid=$!
watcher=""
if [ "$frames" -eq 1 ]; then
  python3 scripts/frame_intervals.py --seconds "$((seconds - 4))" --skip 4 &
  watcher=$!
fi
if [ "$fullscreen" -eq 1 ]; then
  for ((i = 0; i < 300; i++)); do
    window=$(xdotool search --name '^pelmo window$' 2> /dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.1
  done
  if [ -n "$window" ]; then
    sleep 0.5
    xdotool windowactivate --sync "$window" key F1 2> /dev/null || xdotool key --window "$window" F1
  fi
fi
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
[ -n "$watcher" ] && { wait "$watcher" || true; }
kill -TERM $pid 2> /dev/null || true
wait $pid 2> /dev/null || true
awk -v c=$((previous - at4)) -v t="$ticks" -v a="$time4" -v b="$end" \
  'BEGIN { printf "playback after 4 s: %.2f cores on average\n", c / t / (b - a) }'
