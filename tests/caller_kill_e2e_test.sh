#!/usr/bin/env bash
# The room and the caller killed during a game: the real tallumo-caller with
# --serve on an X server (Xvfb) and a session bus, driven through AT-SPI,
# players' event streams following its room (tests/caller_kill_e2e_test.py).
#
# Usage: caller_kill_e2e_test.sh CALLER CHECK MAKE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x_session.sh"
new_work_dir tallumo-caller-kill-e2e

start_xvfb "$work" 1600x1000x24
private_runtime_dir

dbus-run-session -- "$(pyatspi_python)" -W ignore "$here/caller_kill_e2e_test.py" "$work" "$@"
