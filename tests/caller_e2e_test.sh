#!/usr/bin/env bash
# Starts an X server (Xvfb) and a session bus, and runs the caller's
# end-to-end test in them (tests/caller_e2e_test.py): the real program
# driven through AT-SPI by the accessible names of its controls.
#
# Usage: caller_e2e_test.sh CALLER CHECK MAKE [CONTROL_SHOT BOARD_SHOT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x_session.sh"
new_work_dir tallumo-caller-e2e

start_xvfb "$work" 2200x1200x24
private_runtime_dir

python=$(pyatspi_python)
dbus-run-session -- "$python" "$here/caller_e2e_test.py" "$work" "$@"
