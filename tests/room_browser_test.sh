#!/usr/bin/env bash
# The players' pages in Debian's chromium, headless, through chromedriver
# (tests/room_browser_test.py, or the script TALLUMO_BROWSER_TEST names
# beside it), with axe-core from npm installed for the tests only, into
# the build folder.
#
# Usage: room_browser_test.sh ROOM BUILD_DIR [PHONE_SHOT BOARD_SHOT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
room=$1
build_dir=$2
shift 2

fail() { echo "FAIL: $*" >&2; exit 1; }
for program in /usr/bin/chromium /usr/bin/chromedriver npm; do
  command -v "$program" >/dev/null || fail "$program is missing; scripts/install-deps.sh installs it"
done

# Debian's python3, with python3-selenium, where another comes first on the PATH.
python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import selenium, cryptography' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || fail "no python3 with selenium and cryptography (python3-selenium)"

npm_dir=$build_dir/npm
axe=$npm_dir/node_modules/axe-core/axe.min.js
if [ ! -f "$axe" ]; then
  mkdir -p "$npm_dir"
  npm install --prefix "$npm_dir" --no-audit --no-fund --silent axe-core@4 \
    || fail "npm could not install axe-core"
fi

exec "$python" -W ignore "$here/${TALLUMO_BROWSER_TEST:-room_browser_test.py}" "$room" "$axe" "$@"
