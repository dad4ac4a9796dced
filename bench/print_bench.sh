#!/usr/bin/env bash
# The printed sheet of a hall's case against a short reportlab script
# drawing the same layout without codes (bench/reference_sheet.py): 9,000
# 75-ball cards, 6 an A4 page. Prints the best of a few runs of each, the
# ratio of the times and of the sizes, and the peak memory of tallumo-make
# for 9,000 and for 100,000 cards. The goals: a ratio of times of at most 1,
# of sizes at most 2, and at most 100 MiB for 100,000 cards.
#   bench/print_bench.sh [TALLUMO-MAKE [RUNS]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
make_program=$(realpath "${1:-$here/../build/cli/make/tallumo-make}")
runs=${2:-3}
count=9000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds and peak KiB of one run of the command, in the folder $work.
measure() {
  (cd "$work" && /usr/bin/time -f '%e %M' -o "$work/.time" "$@" >/dev/null 2>&1)
  cat "$work/.time"
}

# The best time of $runs runs of a command that writes $work/$1, and that
# file's size.
best_of() {
  local out=$1 best= time kib
  shift
  for ((run = 0; run < runs; run++)); do
    rm -rf "${work:?}"/*
    read -r time kib < <(measure "$@")
    if [[ -z $best ]] || awk -v a="$time" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$time
    fi
  done
  echo "$best $(stat -c %s "$work/$out") $kib"
}

read -r ours_s ours_bytes ours_kib < <(best_of sheet.pdf \
  "$make_program" --count "$count" --seed 2024 --pdf sheet.pdf cards)
read -r ref_s ref_bytes _ < <(best_of reference.pdf \
  /usr/bin/python3 "$here/reference_sheet.py" "$count" reference.pdf)
rm -rf "${work:?}"/*
read -r _ many_kib < <(measure "$make_program" --count 100000 --seed 2024 --pdf sheet.pdf cards)

printf '%-34s %8s s %10s bytes\n' "tallumo-make, $count cards + files" "$ours_s" "$ours_bytes"
printf '%-34s %8s s %10s bytes\n' "reportlab, $count cards, no codes" "$ref_s" "$ref_bytes"
awk -v a="$ours_s" -v b="$ref_s" -v c="$ours_bytes" -v d="$ref_bytes" \
  'BEGIN { printf "ratio of times %.2f (goal <= 1), of sizes %.2f (goal <= 2)\n", a / b, c / d }'
awk -v a="$ours_kib" -v b="$many_kib" \
  'BEGIN { printf "peak memory: %.1f MiB for 9,000 cards, %.1f MiB for 100,000 (goal <= 100)\n", a / 1024, b / 1024 }'
