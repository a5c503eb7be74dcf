#!/usr/bin/env bash
# Installs what is missing, builds pelmo into build/, makes pelmo's own content where data/ lacks
# the demo's files (never overwriting any), and plays the demo from the repository root. Without a
# display it renders the demo to out/pelmo.mp4 instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

pelmo_install_missing "${PELMO_BUILD_PACKAGES[@]}"
cmake --preset release
cmake --build build -j"${PELMO_JOBS:-$(nproc)}" --target pelmo pelmo-make-content pelmo-capture \
  pelmo-inspect pelmo-export

demo_files=(terep2_2.ase gomb.ase ut.ase terem2_1.ase wire1.ase wire2.ase wire3.ase wire4.ase
            istenkep2.bmp szolthozzank.bmp demot.bmp koorrra.bmp asztan.bmp valdrin.mp3)
# As the program finds a file, one path component at a time: the exact name, else the single one
# of that name in another letter case (the original's data may come as DATA/GRASS.JPG).
found_in_any_case() {  # FOLDER NAME: prints FOLDER/NAME as found; fails when it is not there
  if [ -e "$1/$2" ]; then echo "$1/$2"; return 0; fi
  local matches
  shopt -s nullglob nocaseglob
  matches=("$1"/"${2%?}"["${2: -1}"])
  shopt -u nullglob nocaseglob
  [ ${#matches[@]} -eq 1 ] && echo "${matches[0]}"
}
data_file_present() {
  local folder
  folder=$(found_in_any_case . data) && found_in_any_case "$folder" "$1" >/dev/null
}
for file in "${demo_files[@]}"; do
  if ! data_file_present "$file"; then
    build/pelmo-make-content
    break
  fi
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: rendering the demo to out/pelmo.mp4 instead of opening a window."
  mkdir -p out
  exec build/pelmo-capture --video out/pelmo.mp4
fi
exec build/pelmo
