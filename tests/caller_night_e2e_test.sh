#!/usr/bin/env bash
# A night of three games end to end: the real tallumo-caller with --serve
# on an X server (Xvfb) and a session bus, driven through AT-SPI, and the
# room's board and two phones in Debian's headless chromium
# (tests/caller_night_e2e_test.py).
#
# Usage: caller_night_e2e_test.sh CALLER CHECK MAKE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x_session.sh"
new_work_dir tallumo-caller-night-e2e

start_xvfb "$work" 1600x1000x24
private_runtime_dir

python=$(pyatspi_python)
"$python" -c 'import selenium, Xlib' 2>/dev/null ||
  { echo "FAIL: $python has no selenium or Xlib (python3-selenium, python3-xlib)" >&2; exit 1; }
dbus-run-session -- "$python" -W ignore "$here/caller_night_e2e_test.py" "$work" "$@"
