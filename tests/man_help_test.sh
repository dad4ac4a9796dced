#!/usr/bin/env bash
# A program's manual page says what its --help says, word for word, so that
# neither can change without the other:
# - SYNOPSIS holds the usage lines of --help (the "Usage:" line and the
#   indented lines right under it), without "Usage:" and "or:";
# - OPTIONS holds one entry for each option entry of --help (a line that
#   starts with a few blanks and "-", and the deeper lines under it), in the
#   same order and with the same words;
# - EXIT STATUS holds the paragraph of --help that starts "Exit status:".
# Blanks and line breaks count as one blank; the page's bold and italics,
# which man(1) drops when its output is no terminal, do not count.
#   man_help_test.sh PAGE.gz PROGRAM
set -euo pipefail
if [ "$#" -ne 2 ]; then
  echo "usage: $0 PAGE.gz PROGRAM" >&2
  exit 2
fi
page=$1
program=$2

export LC_ALL=C.UTF-8 MANWIDTH=80
help=$("$program" --help)
# No hyphenation and no justification: every word as written, blanks single.
# The last line, the footer, belongs to no section.
text=$(man --no-hyphenation --no-justification -l "$page" | sed '$d')

# Joins lines and squeezes blanks.
words() { tr -s ' \t\n' '   ' | sed 's/^ //; s/ $//'; }

# The body of the page's section NAME.
section() {
  awk -v name="$1" '/^[^ ]/ { inside = ($0 == name); next } inside' <<<"$text"
}

# One line for each option entry, its lines joined:
#   option_entries MOST EXACT BLANK_LINES_IN
# an entry starts where a line holds "-" after some blanks (MOST at most, or
# with EXACT=1 exactly MOST) and takes the deeper lines under it, and the
# blank lines among them with BLANK_LINES_IN=1.
option_entries() {
  awk -v most="$1" -v exact="$2" -v blank_lines_in="$3" '
    function flush() { if (entry != "") print entry; entry = "" }
    {
      match($0, /^ */)
      indent = RLENGTH
      starts = substr($0, indent + 1, 1) == "-" && indent > 0 &&
               (exact ? indent == most : indent <= most)
    }
    starts { flush(); entry = $0; next }
    entry != "" && indent > most && $0 !~ /^ *$/ { entry = entry " " $0; next }
    entry != "" && blank_lines_in && $0 ~ /^ *$/ { next }
    { flush() }
    END { flush() }'
}

# Squeezes the blanks of each line.
squeeze_lines() { sed -E 's/[[:space:]]+/ /g; s/^ //; s/ $//'; }

failed=0
# Compares what --help says (first) with what the page says; diff shows both.
same() {
  local what=$1 from_help=$2 from_page=$3
  if [ -z "$from_help" ]; then
    echo "$program --help: no $what found" >&2
    failed=1
  elif [ "$from_help" != "$from_page" ]; then
    echo "$page: $what differ from $program --help (< help, > page):" >&2
    diff <(echo "$from_help") <(echo "$from_page") >&2 || true
    failed=1
  fi
}

usage=$(awk '/^[Uu]sage:/ { inside = 1; print; next }
  inside && /^ +[^ ]/ { print; next } { inside = 0 }' <<<"$help" \
  | sed -E 's/^ *([Uu]sage|or): *//' | squeeze_lines)
same synopsis "$usage" "$(section SYNOPSIS | squeeze_lines | sed '/^$/d')"

# --help's entries start at 1 to 8 blanks; the page's at its text's 7.
same options "$(option_entries 8 0 0 <<<"$help" | squeeze_lines)" \
  "$(section OPTIONS | option_entries 7 1 1 | squeeze_lines)"

status=$(sed -n '/^Exit status:/,/^$/p' <<<"$help" | words)
same "exit statuses" "$(sed 's/^Exit status: *//' <<<"$status")" \
  "$(section 'EXIT STATUS' | words)"

[ "$failed" -eq 0 ] || exit 1
echo "$page: synopsis, options and exit statuses as $program --help prints them"
