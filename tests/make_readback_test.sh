#!/usr/bin/env bash
# Every card tallumo-make writes is read back by tallumo-check as made: no
# warning (LF-only line ends, a row with a wrong count of "|"), every card
# checked, and each card, checked for a blackout against every number of its
# kind called in order, wins exactly at its highest number, which it does
# only when each of its cells reads as a number of its range.
#   make_readback_test.sh TALLUMO_MAKE TALLUMO_CHECK
set -euo pipefail
export LC_ALL=C
if [ "$#" -ne 2 ]; then
  echo "usage: $0 TALLUMO_MAKE TALLUMO_CHECK" >&2
  exit 2
fi
make_program=$1
check_program=$2
count=200

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

# read_back KIND SEED|random: makes the cards and checks them.
read_back() {
  local kind=$1 seed=$2 dir=$work/cards-$1-$2 seed_option=()
  [ "$seed" = random ] || seed_option=(--seed "$seed")
  "$make_program" --kind "$kind" --count "$count" "${seed_option[@]}" "$dir" \
    2>"$work/make.err" || fail "tallumo-make --kind $kind failed: $(cat "$work/make.err")"
  # A random run tells its seed, which repeats a failure.
  local run="--kind $kind --count $count"
  if [ "$seed" = random ]; then
    run+=" ($(cat "$work/make.err"))"
  else
    run+=" --seed $seed"
  fi

  local files=("$dir"/card-*.txt)
  [ "${#files[@]}" -eq "$count" ] || fail "$run: ${#files[@]} files, not $count"

  local called status=0
  called=$(seq -s, 1 "$kind")
  "$check_program" --pattern blackout "$called" "${files[@]}" \
    >"$work/check.out" 2>"$work/check.err" || status=$?
  [ ! -s "$work/check.err" ] || fail "$run: tallumo-check tells:
$(head -n 5 "$work/check.err")"
  [ "$status" -eq 0 ] || fail "$run: tallumo-check exits with $status"

  # Five lines a card: its name, checked, hit, lines, win.
  local wins
  wins=$(awk -v count="$count" '
    NR % 5 == 0 {
      call = $4; number = substr($5, 2, length($5) - 2)
      if ($0 !~ /^win at call [0-9]+ \([0-9]+\)$/ || call != number) {
        print "card " NR / 5 ": " $0; failed = 1; exit
      }
      won++
    }
    END { if (!failed && won != count) print won + 0 " cards won, not " count }' "$work/check.out")
  [ -z "$wins" ] || fail "$run: not read back as made: $wins"
}

for kind in 75 80; do
  read_back "$kind" 20261216
  read_back "$kind" random
done
echo "tallumo-make: every card of $count a kind read back by tallumo-check as made"
