#!/usr/bin/env bash
# Installs what running needs, builds the programs (Release, no tests, no
# benchmarks) in build-run/, and starts the window. A second run finds nothing
# to rebuild and starts at once.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-run

scripts/install-deps.sh run
mkdir -p "$build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "Building Tallumo in $build/ (the first time takes a minute or two) ..."
  if ! cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALLUMO_BUILD_TESTS=OFF \
      -DTALLUMO_BUILD_BENCHMARKS=OFF -DTALLUMO_BUILD_MAN=OFF >"$build/configure.log" 2>&1; then
    cat "$build/configure.log" >&2
    rm -f "$build/CMakeCache.txt"
    exit 1
  fi
fi
# The build's output goes to its log; only a failure shows it.
if ! cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  echo "The build failed; the whole log is $build/build.log." >&2
  exit 1
fi
echo "Starting the window: $build/tallumo"
exec "$build/tallumo" "$@"
