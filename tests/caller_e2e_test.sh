#!/usr/bin/env bash
# Starts an X server (Xvfb) and a session bus, and runs the caller's
# end-to-end test in them (tests/caller_e2e_test.py): the real program
# driven through AT-SPI by the accessible names of its controls.
#
# Usage: caller_e2e_test.sh CALLER CHECK MAKE [CONTROL_SHOT BOARD_SHOT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tallumo-caller-e2e-XXXXXX")
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb writes its display number into the pipe once it takes clients; the
# read waits for exactly that (or gives up when Xvfb never writes).
mkfifo "$work/display.pipe"
Xvfb -displayfd 3 -screen 0 2200x1200x24 -nolisten tcp 3>"$work/display.pipe" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 60 display_number <"$work/display.pipe" || true
[ -n "${display_number:-}" ] || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display_number"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Debian's Python, which has pyatspi.
dbus-run-session -- /usr/bin/python3 "$here/caller_e2e_test.py" "$work" "$@"
