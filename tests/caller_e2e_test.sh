#!/usr/bin/env bash
# Starts an X server (Xvfb) and a session bus, and runs the caller's
# end-to-end test in them (tests/caller_e2e_test.py): the real program
# driven through AT-SPI by the accessible names of its controls.
#
# Usage: caller_e2e_test.sh CALLER CHECK MAKE [CONTROL_SHOT BOARD_SHOT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tallumo-caller-e2e-XXXXXX")
source "$here/x_session.sh"
cleanup() {
  stop_x_session
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work" 2200x1200x24
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

python=$(pyatspi_python)
dbus-run-session -- "$python" "$here/caller_e2e_test.py" "$work" "$@"
