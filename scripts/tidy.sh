#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over the project's own .cpp
# files, two at a time, and fails on any finding. Needs a configured build
# folder with compile_commands.json (the top CMakeLists exports it) in which
# the build has made the generated headers.
#   scripts/tidy.sh [BUILD_DIR [FILE...]]   default: build, every file it compiles
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build_dir=${1:-build}
[ "$#" -gt 0 ] && shift
tidy=${CLANG_TIDY:-clang-tidy-14}
jobs=${TIDY_JOBS:-2}

database=$build_dir/compile_commands.json
if [ ! -f "$database" ]; then
  echo "tidy: $database is missing; configure with cmake first" >&2
  exit 2
fi
build_path=$(cd "$build_dir" && pwd)

# Our sources are the compiled files in the source tree; moc, rcc and the
# other generated ones live in the build folder.
mapfile -t compiled < <(
  sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$database" \
    | grep "^$root/" | grep -v "^$build_path/" | sed "s|^$root/||" | sort -u)
if [ "$#" -gt 0 ]; then
  asked=()
  for file in "$@"; do
    printf '%s\n' "${compiled[@]}" | grep -qxF "$file" && asked+=("$file")
  done
  compiled=("${asked[@]}")
fi
if [ "${#compiled[@]}" -eq 0 ]; then
  echo "tidy: no compiled file to check" >&2
  exit 0
fi

# Headers count when they are ours, not Qt's or GoogleTest's.
header_filter="^$root/(card|game|caller|cli|platform|window|tests|bench)/"

# clang-tidy's counts of the warnings it kept quiet are left out.
printf '%s\0' "${compiled[@]}" \
  | xargs -0 -n 1 -P "$jobs" "$tidy" -p "$build_dir" --quiet \
      --header-filter="$header_filter" \
      2> >(grep -v -E '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$' >&2)
