#!/usr/bin/env bash
# Runs window_a11y_e2e_test.py, which drives the real window program through
# AT-SPI as a screen reader would, on an X server (Xvfb) and an accessibility
# bus of its own, in a D-Bus session of its own.
#
# Usage: window_a11y_e2e_test.sh PROGRAM
set -euo pipefail

if [ -z "${TALLUMO_E2E_SESSION:-}" ]; then
  TALLUMO_E2E_SESSION=1 exec dbus-run-session -- bash "$0" "$@"
fi

program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/x_session.sh"
new_work_dir tallumo-a11y

start_xvfb "$work" 1280x1024x24
start_a11y_bus "$work"
python=$(pyatspi_python)
PYTHONPATH="$here" "$python" "$here/window_a11y_e2e_test.py" "$program" "$work"
