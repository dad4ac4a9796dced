#!/usr/bin/env bash
# Drives the real window program on its own X server (Xvfb): Read a card
# file through the open dialog, check the drawn cells in a screenshot, type
# called numbers and Check, Save through the save dialog and compare the
# file's bytes, ask for a missing file to meet the error box, and Check a
# 3 x 3 card by clicking Check. Checks the WM_CLASS and icon that docks tie
# the window to its launcher by. Then starts the program again, under
# another file name, on a dark desktop (qt6ct's "darker" colours), and
# measures the contrast of its texts.
#
# Usage: window_e2e_test.sh PROGRAM [SCREENSHOT [DARK_SCREENSHOT]]
# With SCREENSHOT, the window with its marked card is saved there as a PNG;
# with DARK_SCREENSHOT, the same on the dark desktop.
# The dialogs are answered through AT-SPI (atspi_driver.py), so the test
# runs in a D-Bus session of its own with the accessibility bus.
# Every wait is a bounded poll on a condition; the whole run takes a few seconds.
set -euo pipefail

if [ -z "${TALLUMO_E2E_SESSION:-}" ]; then
  TALLUMO_E2E_SESSION=1 exec dbus-run-session -- bash "$0" "$@"
fi

program=$(realpath "$1")
screenshot_out=${2:-}
dark_screenshot_out=${3:-}
here=$(dirname "$(realpath "$0")")
desktop_entry="$here/../packaging/org.tallumo.Tallumo.desktop"
source "$here/x_session.sh"
new_work_dir tallumo-e2e
app_pid=
cleanup_more() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
}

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

start_xvfb "$work" 1280x1024x24
start_a11y_bus "$work"
python=$(pyatspi_python)
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

"$program" >"$work/app.log" 2>&1 &
app_pid=$!

# Visible windows whose title matches the regular expression $1, one id a line.
windows_named() { xdo search --onlyvisible --name "$1" 2>/dev/null || true; }

# Sets X Y WIDTH HEIGHT of window $1 (client area: no window manager runs).
geometry_of() { eval "$(xdo getwindowgeometry --shell "$1")"; }

# For a failure message: the program's windows other than the main window.
other_windows() {
  local window
  for window in $(windows_named .); do
    [ "$window" = "$main_window" ] && continue
    printf '; also shown: "%s" %s' "$(xdo getwindowname "$window")" \
      "$(xdo getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
  done
}

main_window=
find_main_window() {
  main_window=$(windows_named "^Tallumo\$" | head -n 1)
  [ -n "$main_window" ]
}
retry 300 find_main_window || fail "the main window did not appear"

# ---- What docks tie the window to its launcher by.

# The class part of window $1's WM_CLASS.
wm_class_of() { xprop -id "$1" WM_CLASS | sed -n 's/^.* = ".*", "\(.*\)"$/\1/p'; }
startup_wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
[ -n "$startup_wm_class" ] || fail "the desktop entry names no StartupWMClass"
[ "$(wm_class_of "$main_window")" = "$startup_wm_class" ] ||
  fail "WM_CLASS is $(xprop -id "$main_window" WM_CLASS), not of class $startup_wm_class"
# The icon's 16 x 16 picture, as ARGB numbers after its width and height: the
# program's own, a white disc on red.
icon=($(xprop -notype -id "$main_window" 32c _NET_WM_ICON | tr -d ',' | cut -d= -f2))
[ "${icon[0]:-}" = 16 ] && [ "${icon[1]:-}" = 16 ] || fail "the window has no 16 x 16 icon"
icon_pixel() { printf '%08x' "${icon[$((2 + 16 * $2 + $1))]}"; }
[ "$(icon_pixel 8 8)" = ffffffff ] || fail "icon centre is $(icon_pixel 8 8), not white"
[ "$(icon_pixel 2 2)" = ffff0000 ] || fail "icon corner is $(icon_pixel 2 2), not red"

main_size_is() {
  geometry_of "$main_window"
  [ "$WIDTH" = "$1" ] && [ "$HEIGHT" = "$2" ]
}
# 44 x 110 asked for, widened to the tool bar's 174-pixel client width: 180 x
# 110 outer, less the nominal frame (3 left and right, 21 top, 3 bottom).
retry 300 main_size_is 174 86 || fail "start size ${WIDTH}x${HEIGHT}, not 174x86"

# click X Y: left click at client position (X, Y) of the main window.
click() {
  geometry_of "$main_window"
  local x=$((X + $1)) y=$((Y + $2))
  # A synced move to where the pointer already is would wait for ever.
  eval "$(xdo getmouselocation --shell)"
  if [ "$X" != "$x" ] || [ "$Y" != "$y" ]; then xdo mousemove --sync "$x" "$y"; fi
  xdo click 1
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

# answer_dialog TITLE PATH: puts PATH into the name field of the file
# dialog titled TITLE, once the field has the focus, and confirms it.
answer_dialog() {
  local said
  said=$(timeout 120 "$python" "$here/atspi_driver.py" answer-dialog "$app_pid" "$1" "$2" 2>&1) ||
    fail "answering the \"$1\" dialog with $2: $said"
  # Qt adds the application's name to the dialog's own title.
  dialog_gone() { [ -z "$(windows_named "^$1")" ]; }
  retry 300 dialog_gone "$1" || fail "the \"$1\" dialog stayed open after $2 was confirmed"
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
retry 300 main_size_is 174 222 || fail "size after Read ${WIDTH}x${HEIGHT}, not 174x222$(other_windows)"
# The card drawn: the corner of its last cell red.
last_cell_red() {
  take_screenshot
  [ "$(cell_pixel 4 4 1 1 | tr -d ' ')" = FF0000 ]
}
retry 300 last_cell_red || fail "the card was not drawn after Read: cell 4,4 is $(cell_pixel 4 4 1 1)"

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

# black_discs COL ROW [COL ROW...]: whether each cell's disc is black on a
# new screenshot.
black_discs() {
  take_screenshot
  while [ "$#" -gt 0 ]; do
    [ "$(cell_pixel "$1" "$2" 16 16 | tr -d ' ')" = 000000 ] || return 1
    shift 2
  done
}
click 100 12  # into Edit1
xdo type --delay 2 '7,12,99'
click 150 12  # Check
retry 300 black_discs 1 1 2 1 || fail "the hit cells 7 and 12 did not turn black"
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
retry 300 saved_exists || fail "Save wrote no saved.txt"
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
retry 300 find_error_box || fail "no error box for a missing file"
box_red() {
  take_screenshot
  geometry_of "$error_box"
  [ "$(convert "$shot" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" -fill black -fuzz 20% \
    +opaque red -format '%[fx:mean>0?1:0]' info:)" = 1 ]
}
retry 300 box_red || fail "the error box shows no red stop icon"
said=$(timeout 120 "$python" "$here/atspi_driver.py" press "$app_pid" OK 2>&1) ||
  fail "pressing the error box's OK: $said"
box_gone() { ! windows_named "^Tallumo\$" | grep -qvx "$main_window"; }
retry 300 box_gone || fail "the error box did not close on OK"
main_size_is 174 222 || fail "the window changed size after the error: ${WIDTH}x${HEIGHT}"
card_as_before() {
  take_screenshot
  card_area "$work/after-error.png"
  compare -metric AE "$marked" "$work/after-error.png" null: 2>/dev/null
}
retry 300 card_as_before ||
  fail "the window does not show the card as before after the error (saved in $work)"

# ---- A 3 x 3 card: the window keeps the tool bar's width, so Check is there.

printf '%s\r\n' \
  '+----+----+----+' \
  '|  1 |  2 |  3 |' \
  '+----+----+----+' \
  '|  4 |FREE|  6 |' \
  '+----+----+----+' \
  '|  7 |  8 |  9 |' \
  '+----+----+----+' >"$work/three.txt"
click 16 12  # Read
answer_dialog Open "$work/three.txt"
# 112 x 178 asked for, 180 x 178 obtained.
retry 300 main_size_is 174 154 ||
  fail "size for 3 x 3 ${WIDTH}x${HEIGHT}, not 174x154$(other_windows)"
click 100 12  # into Edit1
xdo key --clearmodifiers ctrl+a
xdo type --delay 2 '2,9'
click 150 12  # Check
retry 300 black_discs 1 0 2 2 || fail "clicking Check did not mark 2 and 9 on the 3 x 3 card"
expect_pixel "disc of cell 1, not hit" FFFFFF "$(cell_pixel 0 0 16 27)"
expect_pixel "the grid's background right of the card" FFFFFF "$(cell_pixel 3 0 10 10)"

kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=

# ---- On a dark desktop, started under another file name.

# text_contrast IMAGE: "RATIO LUMINANCE": the WCAG contrast between the colour
# most of IMAGE's pixels have, the background, and the pixel that stands out
# most from it; and the background's relative luminance.
text_contrast() {
  convert "$1" -depth 8 -format %c histogram:info:- |
    sed -n 's/^ *\([0-9]*\): *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p' |
    awk 'function lin(c) { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
      { n++; l[n] = 0.2126 * lin($2) + 0.7152 * lin($3) + 0.0722 * lin($4)
        if ($1 > most) { most = $1; bg = n } }
      END { best = 1
        for (i = 1; i <= n; i++) {
          hi = l[i] > l[bg] ? l[i] : l[bg]; lo = l[i] > l[bg] ? l[bg] : l[i]
          if ((hi + 0.05) / (lo + 0.05) > best) best = (hi + 0.05) / (lo + 0.05) }
        printf "%.2f %.3f\n", best, l[bg] }'
}
# expect_legible WHAT X Y WIDTH HEIGHT: the text in that client area of the
# main window, in the last screenshot, on a dark background at 4.5 : 1 or more.
expect_legible() {
  local ratio luminance
  geometry_of "$main_window"
  convert "$shot" -crop "${4}x${5}+$((X + $2))+$((Y + $3))" +repage "$work/text.png"
  read -r ratio luminance < <(text_contrast "$work/text.png")
  awk -v l="$luminance" 'BEGIN { exit !(l < 0.2) }' ||
    fail "$1: the background is not dark (luminance $luminance)"
  awk -v r="$ratio" 'BEGIN { exit !(r >= 4.5) }' || fail "$1: contrast $ratio : 1, below 4.5 : 1"
}

mkdir -p "$work/config/qt6ct"
printf '%s\n' '[Appearance]' 'color_scheme_path=/usr/share/qt6ct/colors/darker.conf' \
  'custom_palette=true' 'style=Fusion' >"$work/config/qt6ct/qt6ct.conf"
ln -s "$program" "$work/tallumo"
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORMTHEME=qt6ct "$work/tallumo" \
  >"$work/app.log" 2>&1 &
app_pid=$!
retry 300 find_main_window || fail "the main window did not appear on the dark desktop"
[ "$(wm_class_of "$main_window")" = "$startup_wm_class" ] ||
  fail "started as tallumo, WM_CLASS is $(xprop -id "$main_window" WM_CLASS)"

click 16 12  # Read
answer_dialog Open "$card"
retry 300 main_size_is 174 222 ||
  fail "dark: size after Read ${WIDTH}x${HEIGHT}, not 174x222$(other_windows)"
click 100 12  # into Edit1
xdo type --delay 2 '7,12,99'
click 150 12  # Check
retry 300 black_discs 1 1 2 1 || fail "dark: the hit cells 7 and 12 did not turn black"
expect_pixel "dark: disc of cell 9, not hit" FFFFFF "$(cell_pixel 3 1 16 27)"
expect_pixel "dark: corner of a hit cell" FF0000 "$(cell_pixel 1 1 1 1)"
geometry_of "$main_window"
status_top=$((HEIGHT - 19))
expect_legible "status panel 0" 4 $((status_top + 4)) 82 13
expect_legible "status panel 1" 94 $((status_top + 4)) 76 13
# Inside the buttons' edges, away from where the mouse lights one up.
expect_legible "Read's caption" 3 5 27 14
expect_legible "Save's caption" 36 5 27 14
if [ -n "$dark_screenshot_out" ]; then
  geometry_of "$main_window"
  convert "$shot" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$dark_screenshot_out"
fi

kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "window end-to-end: all checks passed"
