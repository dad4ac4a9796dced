#!/usr/bin/env bash
# Drives the real window program on its own X server (Xvfb): Read a card
# file through the open dialog, check the drawn cells in a screenshot, type
# called numbers and Check, Save through the save dialog and compare the
# file's bytes, and ask for a missing file to meet the error box.
#
# Usage: window_e2e_test.sh PROGRAM [SCREENSHOT]
# With SCREENSHOT, the window with its marked card is saved there as a PNG.
# Every wait is bounded; the whole run takes a few seconds.
set -euo pipefail

program=$(realpath "$1")
screenshot_out=${2:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/tallumo-e2e-XXXXXX")
xvfb_pid=
app_pid=

cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$work/app.log" ]; then
    echo "--- program output" >&2
    cat "$work/app.log" >&2
  fi
  exit 1
}

# retry TRIES COMMAND...: runs COMMAND every 0.1 s until it succeeds.
retry() {
  local tries=$1
  shift
  for ((i = 0; i < tries; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

xdo() { timeout 10 xdotool "$@"; }

# ---- An X server on a free display, and the program on it.

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_ready() { [ -s "$work/display" ]; }
retry 100 display_ready || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(tr -d '\n' <"$work/display")"

"$program" >"$work/app.log" 2>&1 &
app_pid=$!

# Visible windows whose title matches the regular expression $1, one id a line.
windows_named() { xdo search --onlyvisible --name "$1" 2>/dev/null || true; }

# Sets X Y WIDTH HEIGHT of window $1 (client area: no window manager runs).
geometry_of() { eval "$(xdo getwindowgeometry --shell "$1")"; }

main_window=
find_main_window() {
  main_window=$(windows_named "^Tallumo\$" | head -n 1)
  [ -n "$main_window" ]
}
retry 100 find_main_window || fail "the main window did not appear"

main_size_is() {
  geometry_of "$main_window"
  [ "$WIDTH" = "$1" ] && [ "$HEIGHT" = "$2" ]
}
# 44 x 110 asked for, widened to the tool bar's 174-pixel client width: 180 x
# 110 outer, less the nominal frame (3 left and right, 21 top, 3 bottom).
retry 50 main_size_is 174 86 || fail "start size ${WIDTH}x${HEIGHT}, not 174x86"

# click X Y: left click at client position (X, Y) of the main window.
click() {
  geometry_of "$main_window"
  xdo mousemove --sync $((X + $1)) $((Y + $2)) click 1
}

shot="$work/shot.png"
take_screenshot() { timeout 10 import -window root "$shot"; }

# pixels X Y [X Y ...]: the colours at client positions of the main window
# in the last screenshot, as RRGGBB words.
pixels() {
  geometry_of "$main_window"
  local format=""
  while [ $# -gt 0 ]; do
    format+="%[hex:p{$((X + $1)),$((Y + $2))}] "
    shift 2
  done
  convert "$shot" -format "$format" info:
}

# The grid's drawing area starts at (2, 31): below the 29-pixel tool bar,
# inside the 2-pixel border. Cell (c, r) begins 34c and 34r further on.
cell_x() { echo $((2 + 34 * $1 + $2)); }
cell_y() { echo $((31 + 34 * $1 + $2)); }
# cell_pixels C R DX DY: one pixel of cell (C, R).
cell_pixel() { pixels "$(cell_x "$1" "$3")" "$(cell_y "$2" "$4")"; }

expect_pixel() {  # what expected actual
  local actual
  actual=$(echo "$3" | tr -d ' ')
  [ "$actual" = "$2" ] || fail "$1: pixel is $actual, not $2"
}

# answer_dialog TITLE PATH: types PATH into the file dialog titled TITLE
# and confirms it.
answer_dialog() {
  local dialog=
  # Qt adds the application's name to the dialog's own title.
  find_dialog() { dialog=$(windows_named "^$1" | head -n 1); [ -n "$dialog" ]; }
  retry 100 find_dialog "$1" || fail "no \"$1\" dialog"
  xdo windowfocus --sync "$dialog" || true
  xdo key --clearmodifiers ctrl+a
  xdo type --delay 2 "$2"
  xdo key Return
  dialog_gone() { [ -z "$(windows_named "^$1")" ]; }
  if ! retry 30 dialog_gone "$1"; then
    xdo key Return  # a completion list may have taken the first one
    retry 70 dialog_gone "$1" || fail "the \"$1\" dialog stayed open"
  fi
}

# ---- Read a 5 x 5 card.

card="$work/card.txt"
printf '%s\r\n' \
  '+----+----+----+----+----+' \
  '|  1 |  2 |  3 |  4 |  5 |' \
  '+----+----+----+----+----+' \
  '|  6 |  7 | 12 |  9 | 10 |' \
  '+----+----+----+----+----+' \
  '| 11 | 13 |FREE| 14 | 15 |' \
  '+----+----+----+----+----+' \
  '| 16 | 17 | 18 | 19 | 20 |' \
  '+----+----+----+----+----+' \
  '| 21 | 22 | 23 | 24 | 25 |' \
  '+----+----+----+----+----+' >"$card"

click 16 12  # Read
answer_dialog Open "$card"
# 180 x 246 outer for a 5 x 5 card.
retry 50 main_size_is 174 222 || fail "size after Read ${WIDTH}x${HEIGHT}, not 174x222"
sleep 0.3
take_screenshot

for cell in "0 0" "4 0" "2 2" "0 4" "4 4"; do
  read -r c r <<<"$cell"
  expect_pixel "corner of cell $c,$r" FF0000 "$(cell_pixel "$c" "$r" 1 1)"
done
expect_pixel "FREE cell's disc" 000000 "$(cell_pixel 2 2 16 16)"
for cell in "0 0" "1 1" "2 1" "4 4"; do
  read -r c r <<<"$cell"
  expect_pixel "disc of cell $c,$r" FFFFFF "$(cell_pixel "$c" "$r" 16 27)"
done
expect_pixel "grey line right of column 0" C0C0C0 "$(cell_pixel 0 0 32 10)"
expect_pixel "grey line right of column 0" C0C0C0 "$(cell_pixel 0 0 33 10)"
expect_pixel "grey line below row 3" C0C0C0 "$(cell_pixel 1 3 10 33)"
status_before="$work/status-before.png"
geometry_of "$main_window"
convert "$shot" -crop "${WIDTH}x19+${X}+$((Y + HEIGHT - 19))" +repage "$status_before"

# ---- Check the called numbers 7 and 12.

click 100 12  # into Edit1
xdo type --delay 2 '7,12,99'
click 150 12  # Check
hits_black() {
  take_screenshot
  [ "$(cell_pixel 1 1 16 16 | tr -d ' ')" = 000000 ] &&
    [ "$(cell_pixel 2 1 16 16 | tr -d ' ')" = 000000 ]
}
retry 50 hits_black || fail "the hit cells 7 and 12 did not turn black"
expect_pixel "disc of cell 9, not hit" FFFFFF "$(cell_pixel 3 1 16 27)"
expect_pixel "corner of a hit cell" FF0000 "$(cell_pixel 1 1 1 1)"
geometry_of "$main_window"
convert "$shot" -crop "${WIDTH}x19+${X}+$((Y + HEIGHT - 19))" +repage "$work/status-after.png"
if compare -metric AE "$status_before" "$work/status-after.png" null: 2>/dev/null; then
  fail "the status bar did not change after Check"
fi
# The card and the status bar, below the tool bar (whose buttons light up
# under the mouse).
card_area() {
  geometry_of "$main_window"
  convert "$shot" -crop "${WIDTH}x$((HEIGHT - 29))+${X}+$((Y + 29))" +repage "$1"
}
marked="$work/marked.png"
card_area "$marked"
if [ -n "$screenshot_out" ]; then
  convert "$shot" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$screenshot_out"
fi

# ---- Save to a new name typed without its extension.

click 49 12  # Save
answer_dialog "Save As" "$work/saved"
saved_exists() { [ -f "$work/saved.txt" ]; }
retry 50 saved_exists || fail "Save wrote no saved.txt"
printf '%s\r\n' \
  '+----+----+----+----+----+' \
  '|  1 |  2 |  3 |  4 |  5 |' \
  '+----+----+----+----+----+' \
  '|  6 | ** | ** |  9 | 10 |' \
  '+----+----+----+----+----+' \
  '| 11 | 13 |FREE| 14 | 15 |' \
  '+----+----+----+----+----+' \
  '| 16 | 17 | 18 | 19 | 20 |' \
  '+----+----+----+----+----+' \
  '| 21 | 22 | 23 | 24 | 25 |' \
  '+----+----+----+----+----+' >"$work/expected.txt"
cmp "$work/saved.txt" "$work/expected.txt" || fail "the saved file's bytes differ"

# ---- Read a missing file: the error box, then the card as it was.

click 16 12  # Read
answer_dialog Open "$work/missing.txt"
error_box=
find_error_box() {
  error_box=$(windows_named "^Tallumo\$" | grep -vx "$main_window" | head -n 1)
  [ -n "$error_box" ]
}
retry 100 find_error_box || fail "no error box for a missing file"
take_screenshot
geometry_of "$error_box"
box_red=$(convert "$shot" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" -fill black -fuzz 20% \
  +opaque red -format '%[fx:mean>0?1:0]' info:)
[ "$box_red" = 1 ] || fail "the error box shows no red stop icon"
xdo windowfocus --sync "$error_box" || true
xdo key Return  # OK
box_gone() { ! windows_named "^Tallumo\$" | grep -qvx "$main_window"; }
retry 100 box_gone || fail "the error box did not close on OK"
sleep 0.3
take_screenshot
main_size_is 174 222 || fail "the window changed size after the error"
card_area "$work/after-error.png"
if ! compare -metric AE "$marked" "$work/after-error.png" null: 2>/dev/null; then
  fail "the window does not show the card as before after the error"
fi

kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "window end-to-end: all checks passed"
