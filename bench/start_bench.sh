#!/usr/bin/env bash
# The card window's start against a minimal Qt 6 Widgets window's, on an X
# server of its own (Xvfb): the time from starting each program until the
# X server maps its window, taken in turn, RUNS times each. Prints the
# fastest and the median of each and the ratio of the fastest. The goal: the
# card window mapped within 1.2 x the minimal window. Beside it, the same
# minimal window holding one line edit, whose fonts any window with a text
# field loads before it maps.
#   bench/start_bench.sh [BUILD [RUNS]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
runs=${2:-20}
window=$build/tallumo
minimal=$build/bench/tallumo_minimal_window
map_wait=$build/bench/tallumo_map_wait
# shellcheck source=../tests/x_session.sh
source "$here/../tests/x_session.sh"
new_work_dir tallumo-start

start_xvfb "$work" 1280x1024x24
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS

# One start each first, so that both come from the page cache alike.
"$map_wait" "$window" >/dev/null
"$map_wait" "$minimal" >/dev/null
for ((run = 0; run < runs; run++)); do
  "$map_wait" "$window" >>"$work/window.ms"
  "$map_wait" "$minimal" >>"$work/minimal.ms"
  "$map_wait" "$minimal" --line-edit >>"$work/line_edit.ms"
done

# "fastest median" of the milliseconds in a file.
summary() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[1], v[int((NR + 1) / 2)] }'; }
read -r window_best window_median < <(summary "$work/window.ms")
read -r minimal_best minimal_median < <(summary "$work/minimal.ms")
read -r edit_best edit_median < <(summary "$work/line_edit.ms")
echo "card window mapped after                    ${window_best} ms (median ${window_median} ms)"
echo "minimal window mapped after                 ${minimal_best} ms (median ${minimal_median} ms)"
echo "minimal window, one line edit, mapped after ${edit_best} ms (median ${edit_median} ms)"
awk -v a="$window_best" -v b="$minimal_best" -v c="$window_median" -v d="$minimal_median" \
  -v e="$edit_best" -v f="$edit_median" 'BEGIN {
    printf "card window / minimal window: %.2fx (medians %.2fx)\n", a / b, c / d
    printf "card window / minimal window with a line edit: %.2fx (medians %.2fx)\n", a / e, c / f
  }'
