# Sourced by the tests that start a real program on an X server of their
# own: the server, the accessibility bus and a Python with its bindings.
# Each function fails the test with a message naming what did not start.

# start_xvfb WORK SCREEN [XVFB OPTION...]: starts Xvfb on a free display,
# waits until it takes clients and exports DISPLAY; its pid is xvfb_pid.
# Xvfb writes its display number into the pipe once it takes clients, so
# the read waits for exactly that (or gives up when Xvfb never writes).
start_xvfb() {
  local work=$1 screen=$2
  shift 2
  mkfifo "$work/display.pipe"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp "$@" 3>"$work/display.pipe" \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local display_number=
  read -r -t 60 display_number <"$work/display.pipe" || true
  if [ -z "$display_number" ]; then
    echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
    exit 1
  fi
  export DISPLAY=":$display_number"
}

# start_a11y_bus WORK: the accessibility bus of this D-Bus session; its pid
# is bus_pid.
start_a11y_bus() {
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$1/bus.log" 2>&1 &
  bus_pid=$!
}

# pyatspi_python: prints a python3 that has the AT-SPI bindings (Debian's,
# where another python3 comes first on the PATH).
pyatspi_python() {
  local candidate
  for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c 'import pyatspi' 2>/dev/null; then
      echo "$candidate"
      return 0
    fi
  done
  echo "FAIL: no python3 with pyatspi (python3-pyatspi)" >&2
  exit 1
}

# stop_x_session: ends what the functions above started.
stop_x_session() {
  [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
}
