#!/usr/bin/env bash
# The room held to the caller's answers end to end: the real tallumo-caller
# with --serve on an X server (Xvfb) and a session bus, driven through
# AT-SPI, and the room it starts asked over HTTP on 127.0.0.1
# (tests/caller_claims_e2e_test.py).
#
# Usage: caller_claims_e2e_test.sh CALLER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x_session.sh"
new_work_dir tallumo-caller-claims-e2e

start_xvfb "$work" 1600x1000x24
private_runtime_dir

python=$(pyatspi_python)
dbus-run-session -- "$python" -W ignore "$here/caller_claims_e2e_test.py" "$work" "$1"
