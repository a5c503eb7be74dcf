#!/usr/bin/env bash
# Checks that every C++ file is formatted as .clang-format says; with --fix, formats them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "Formatting differs from .clang-format: run scripts/check_format.sh --fix" >&2
  exit 1
fi
echo "Formatting: every file follows .clang-format."
