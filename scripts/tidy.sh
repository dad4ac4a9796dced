#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over the project's own .cpp
# files, two at a time, and fails on any finding. Needs a configured build
# folder with compile_commands.json (the top CMakeLists exports it).
#   scripts/tidy.sh [BUILD_DIR] [FILE...]   default: build, every tracked .cpp
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build_dir=${1:-build}
shift || true
tidy=${CLANG_TIDY:-clang-tidy-14}
jobs=${TIDY_JOBS:-2}

if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "tidy: $build_dir/compile_commands.json is missing; configure with cmake first" >&2
  exit 2
fi

# Git's list holds only our own sources: generated ones (moc, autogen) live in
# the build folder and are never tracked.
if [ "$#" -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp')
fi
# A file the build does not compile (a part left out by an option) has no
# command to check it with.
compiled=()
for file in "${files[@]}"; do
  grep -qF "\"file\": \"$root/$file\"" "$build_dir/compile_commands.json" \
    && compiled+=("$file")
done
[ "${#compiled[@]}" -gt 0 ] || { echo "tidy: no compiled file to check" >&2; exit 0; }

# Headers count when they are ours, not Qt's or GoogleTest's, nor generated.
header_filter="^$root/(card|cli|platform|window|tests|bench)/"

printf '%s\0' "${compiled[@]}" \
  | xargs -0 -n 1 -P "$jobs" "$tidy" -p "$build_dir" --quiet \
      --header-filter="$header_filter" 2> >(grep -v -E '^[0-9]+ warnings? generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^$' >&2)
