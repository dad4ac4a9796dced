# Sourced by the tests that start a real program on an X server of their
# own: the server, the accessibility bus and a Python with its bindings.
# Each function fails the test with a message naming what did not start.

# start_xvfb WORK SCREEN [XVFB OPTION...]: starts Xvfb on a free display,
# waits until it takes clients and exports DISPLAY; its pid is xvfb_pid.
# Xvfb writes its display number into the pipe once it listens, so the read
# waits for exactly that (or gives up when Xvfb never writes). -noreset:
# the server stays as it is when its last client (a probe, an xdotool call)
# leaves, rather than starting over. A client must get through before the
# display is taken; else another server is started.
start_xvfb() {
  local work=$1 screen=$2 attempt display_number
  shift 2
  for attempt in 1 2 3 4 5; do
    rm -f "$work/display.pipe"
    mkfifo "$work/display.pipe"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset "$@" \
      3>"$work/display.pipe" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    display_number=
    read -r -t 60 display_number <"$work/display.pipe" || true
    if [ -n "$display_number" ] &&
      timeout 30 xdpyinfo -display ":$display_number" >/dev/null 2>&1; then
      export DISPLAY=":$display_number"
      return 0
    fi
    echo "Xvfb attempt $attempt failed: $(cat "$work/xvfb.log")" >&2
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  done
  echo "FAIL: Xvfb did not start" >&2
  exit 1
}

# start_a11y_bus WORK: the accessibility bus of this D-Bus session; its pid
# is bus_pid.
start_a11y_bus() {
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$1/bus.log" 2>&1 &
  bus_pid=$!
}

# private_runtime_dir: $XDG_RUNTIME_DIR in the test's folder, for the buses
# a dbus-run-session starts; none of the machine's own.
private_runtime_dir() {
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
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

# new_work_dir NAME: makes the test's folder, $work. When the test exits,
# its own cleanup_more runs (if it defines one), then what the functions
# here started ends and the folder goes.
new_work_dir() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
  trap end_x_session EXIT
}

end_x_session() {
  if declare -F cleanup_more >/dev/null; then cleanup_more; fi
  [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
