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
work=$(mktemp -d "${TMPDIR:-/tmp}/tallumo-a11y-XXXXXX")
xvfb_pid=
bus_pid=

cleanup() {
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Xvfb writes its display number into the pipe once it takes clients; the
# read waits for exactly that (or gives up when Xvfb never writes).
mkfifo "$work/display.pipe"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display.pipe" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 60 display_number <"$work/display.pipe" || true
[ -n "${display_number:-}" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$display_number"

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
bus_pid=$!

# Debian's Python has the bindings, where another python3 may come first.
python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import pyatspi' 2>/dev/null; then python=$candidate; break; fi
done
[ -n "$python" ] || fail "no python3 with pyatspi (python3-pyatspi)"
PYTHONPATH="$here" "$python" "$here/window_a11y_e2e_test.py" "$program" "$work"
