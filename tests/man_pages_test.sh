#!/usr/bin/env bash
# Each manual page given (NAME.SECTION.gz) renders with man(1) without a
# warning and within 80 columns, and its NAME line gives whatis the program's
# name and a summary.
set -euo pipefail
if [ "$#" -eq 0 ]; then
  echo "usage: $0 PAGE.gz..." >&2
  exit 2
fi

export LC_ALL=C.UTF-8 MANWIDTH=80
for page in "$@"; do
  name=$(basename "$page" .gz)
  name=${name%.*}
  # The same warnings lintian asks groff for.
  warnings=$(man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    printf '%s: %s\n' "$page" "$warnings" >&2
    exit 1
  fi
  text=$(man -l "$page")
  if ! grep -qx "       $name - .*" <<<"$text"; then
    echo "$page: no NAME line for $name" >&2
    exit 1
  fi
  wide=$(awk 'length($0) > 80' <<<"$text")
  if [ -n "$wide" ]; then
    printf '%s: lines wider than 80 columns:\n%s\n' "$page" "$wide" >&2
    exit 1
  fi
  if ! lexgrog "$page" | grep -q ": \"$name - "; then
    echo "$page: whatis cannot read its NAME section" >&2
    exit 1
  fi
  echo "$page: renders"
done
