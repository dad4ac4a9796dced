#!/usr/bin/env bash
# A printed card's code opens the players' page following that card
# (tests/make_join_browser_test.py), in Debian's headless chromium through
# chromedriver, the sheet rendered by poppler and its codes read by zbar.
#
# Usage: make_join_browser_test.sh TALLUMO_MAKE TALLUMO_ROOM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }
for program in /usr/bin/chromium /usr/bin/chromedriver pdftoppm zbarimg; do
  command -v "$program" >/dev/null || fail "$program is missing; scripts/install-deps.sh installs it"
done

# Debian's python3, with python3-selenium (and python3-cryptography, which the
# page tests it borrows from import), where another comes first on the PATH.
python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import selenium, cryptography' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || fail "no python3 with selenium and cryptography (python3-selenium)"

exec "$python" -W ignore "$here/make_join_browser_test.py" "$@"
