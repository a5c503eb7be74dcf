#!/usr/bin/env bash
# Builds pelmo's Debian package: installs what is missing, makes a release build in build-package/
# (the "package" preset), and packs its install tree with CPack into out/pelmo_VERSION_ARCH.deb,
# then prints its dependencies, its lintian summary and how to install it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

pelmo_install_missing "${PELMO_BUILD_PACKAGES[@]}" "${PELMO_PACKAGE_PACKAGES[@]}"
jobs="${PELMO_JOBS:-$(nproc)}"
cmake --preset package
cmake --build --preset package -j"$jobs"
rm -rf build-package/packages
cpack --config build-package/CPackConfig.cmake -B build-package/packages
packages=(build-package/packages/*.deb)
mkdir -p out
cp "${packages[@]}" out/
deb="out/${packages[0]##*/}"
echo "The package: $deb ($(du -h "$deb" | cut -f1))"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends
# lintian, every tag down to the pedantic ones: errors fail the command.
lintian -I --pedantic --tag-display-limit 0 "$deb" 2>/dev/null > build-package/lintian.txt || true
grep -E '^(E|W):' build-package/lintian.txt || true
count() { grep -c "^$1:" build-package/lintian.txt || true; }
echo "lintian: $(count E) errors, $(count W) warnings, $(count I) informational and $(count P) pedantic" \
  "tags (all in build-package/lintian.txt)"
if [ "$(count E)" -ne 0 ]; then
  echo "lintian found errors in $deb" >&2
  exit 1
fi
echo "Install it with: apt install ./$deb"
