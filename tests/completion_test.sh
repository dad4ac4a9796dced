#!/usr/bin/env bash
# A program's bash completion, as installed by `cmake --install`:
# - bash-completion's loader finds it, and it loads in an interactive bash
#   (on a terminal of its own) without a word on the terminal but what is
#   asked for;
# - "-" and "--" complete to the long options of --help, each once;
# - the program's own cases below complete as they say.
#   completion_test.sh BUILD_DIR PROGRAM_FILE
set -euo pipefail
export LC_ALL=C
if [ "$#" -ne 2 ]; then
  echo "usage: $0 BUILD_DIR PROGRAM_FILE" >&2
  exit 2
fi
build_dir=$1
program_file=$2
program=$(basename "$program_file")
bash_completion=/usr/share/bash-completion/bash_completion

fail() { echo "$*" >&2; exit 1; }
[ -f "$bash_completion" ] || fail "$bash_completion: missing; scripts/install-deps.sh installs it"

# One case a line: the command line up to the cursor, marked "|", then what
# the completion offers, sorted, separated by blanks; "nospace" at the end
# when no blank is to follow. The words are completed in a folder that holds
# card.txt, t.txt and the folders cards/ and marked/ (cards/ann.txt inside).
cases_tallumo-check() {
  cat <<'END'
tallumo-check --p|              --pattern= nospace
tallumo-check --w|              --winners
tallumo-check --pattern=|       anywhere: blackout card.txt cards corners crazy: four-corners frame full-house line marked one-line plus stamp t.txt two-lines x
tallumo-check --pattern c|      card.txt cards corners crazy:
tallumo-check --pattern cr|     crazy: nospace
tallumo-check -p crazy:t|       t.txt two-lines
tallumo-check -p crazy:fu|      full-house
tallumo-check -p o|             one-line
tallumo-check -p crazy:a|       anywhere: nospace
tallumo-check -p crazy:c|       card.txt cards corners
tallumo-check -p anywhere:s|    stamp
tallumo-check -p crazy:anywhere:c| card.txt cards corners
tallumo-check -p two|           two-lines
tallumo-check --calls |         card.txt cards marked t.txt
tallumo-check --calls t.txt |   card.txt cards marked t.txt
tallumo-check --calls=t.txt c|  card.txt cards
tallumo-check --pat=b|          blackout
tallumo-check -p f|             four-corners frame full-house
tallumo-check -wp t|            t.txt two-lines
tallumo-check -qpcor|           -qpcorners
tallumo-check --save |          cards marked
tallumo-check --sa=m|           marked
tallumo-check |
tallumo-check 3,17 |            card.txt cards marked t.txt
tallumo-check -q 3,17 cards/|   cards/ann.txt
tallumo-check -p line 5 c|      card.txt cards
tallumo-check --save marked 5|
tallumo-check --save=marked 5 | card.txt cards marked t.txt
tallumo-check -qwp x 5 |        card.txt cards marked t.txt
tallumo-check -- -p |           card.txt cards marked t.txt
END
}

cases_tallumo-make() {
  cat <<'END'
tallumo-make --k|               --kind
tallumo-make --p|               --paper --pdf --per-page
tallumo-make --st|              --style
tallumo-make --style |          classic window
tallumo-make --sty=w|           window
tallumo-make --per-page |       1 12 2 4 6 9
tallumo-make --pe=1|            1 12
tallumo-make --large |          cards marked
tallumo-make --kind |           75 80
tallumo-make --kind=|           75 80
tallumo-make --ki 8|            80
tallumo-make --paper |          a4 letter
tallumo-make --pa=l|            letter
tallumo-make --pdf |            card.txt cards marked t.txt
tallumo-make --pd=c|            card.txt cards
tallumo-make --count |
tallumo-make --j|               --join
tallumo-make --join |
tallumo-make --jo=h|
tallumo-make --join http://h/ c| cards
tallumo-make --seed=|
tallumo-make |                  cards marked
tallumo-make --count 30 c|      cards
tallumo-make --kind 80 cards/|
tallumo-make --pdf t.txt m|     marked
tallumo-make cards |
tallumo-make cards --seed 7 |
tallumo-make -- |               cards marked
tallumo-make -- -|
END
}

cases_tallumo-caller() {
  cat <<'END'
tallumo-caller --k|             --kind
tallumo-caller --ca|            --calls --cards --cards-per-phone
tallumo-caller --max-d|         --max-dealt
tallumo-caller --max-dealt |
tallumo-caller --max-dealt 9 c| card.txt cards
tallumo-caller --cards-per-phone 2 --cards | cards marked
tallumo-caller --kind |         75 80 90
tallumo-caller --kind=9|        90
tallumo-caller --cards |        cards marked
tallumo-caller -p b|            blackout
tallumo-caller -p f|            four-corners frame full-house
tallumo-caller -p t|            t.txt two-lines
tallumo-caller --pattern cr|    crazy: nospace
tallumo-caller --verify |       card.txt cards marked t.txt
tallumo-caller --typed c|       card.txt cards
tallumo-caller --typed game |
tallumo-caller -- |             card.txt cards marked t.txt
tallumo-caller --max|           --max-dealt --max-per-address
tallumo-caller --max-p|         --max-per-address
tallumo-caller --max-per-address |
tallumo-caller --ho|            --host
tallumo-caller --host |
tallumo-caller --host hall c|   card.txt cards
END
}

cases_tallumo-room() {
  cat <<'END'
tallumo-room --s|               --state
tallumo-room --l|               --link-fd --listen
tallumo-room --state |          cards marked
tallumo-room --st=m|            marked
tallumo-room --listen |
tallumo-room --link-fd 3 --state c| cards
tallumo-room --max-connections |
tallumo-room --max|             --max-connections --max-per-address
tallumo-room --max-p|           --max-per-address
tallumo-room --max-per-address |
tallumo-room --h|               --help --host
tallumo-room --host |
tallumo-room --host c|
tallumo-room --host bingo.lan --state c| cards
tallumo-room --request-timeout |
tallumo-room |
tallumo-room --state cards |
END
}

declare -F "cases_$program" >/dev/null || fail "no completion cases for $program"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
cmake --install "$build_dir" --prefix "$stage/usr" >/dev/null
file=$(find "$stage" -path "*/bash-completion/completions/$program" -type f)
[ -n "$file" ] || fail "no bash completion installed for $program"

# Interactive, as a user's shell that has bash-completion on; script(1)
# gives it a terminal, where it writes its messages too.
expected="complete -F _${program//-/_} $program"
printf '. %q\n' "$bash_completion" >"$work/bashrc"
load="__load_completion $program && complete -p $program && . $file"
output=$(XDG_DATA_DIRS=$stage/usr/share HOME=$work TERM=dumb \
  script -qec "bash --rcfile $work/bashrc -i -c '$load'" /dev/null </dev/null | tr -d '\r')
[ "$output" = "$expected" ] || fail "loading the completion in bash -i shows:
$output
where only this was expected:
$expected"

# complete_line LINE completes LINE, the cursor at its end, as bash would:
# words split at blanks and around "=", the function called with the
# command, the word and the one before. compopt works only inside real
# completion: a stand-in notes "nospace".
{
  printf '. %q\n. %q\n' "$bash_completion" "$file"
  printf 'function_name=$(complete -p %q | sed -E "s/.* -F ([^ ]+) .*/\\1/")\n' "$program"
  cat <<'END'
compopt() { [[ " $* " == *" -o nospace "* ]] && nospace=" nospace"; return 0; }
complete_line() {
  local line=$1 word
  COMP_WORDS=()
  for word in $line; do
    if [[ $word == *=* ]]; then
      COMP_WORDS+=("${word%%=*}" =)
      [[ -n ${word#*=} ]] && COMP_WORDS+=("${word#*=}")
    else
      COMP_WORDS+=("$word")
    fi
  done
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  nospace=""
  "$function_name" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" \
    "${COMP_WORDS[COMP_CWORD - 1]}"
  local offered
  offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  offered=${offered% }
  echo "${offered# }$nospace"
}
END
} >"$work/complete.bash"

mkdir -p "$work/fixture/cards" "$work/fixture/marked"
touch "$work/fixture/card.txt" "$work/fixture/t.txt" "$work/fixture/cards/ann.txt"
PATH="$(cd "$(dirname "$program_file")" && pwd):$PATH"

# "-" and "--" offer what --help lists, however the completion finds it.
long_options=$("$program_file" --help | grep -E '^ +-' \
  | grep -oE -- '--([a-z][a-z-]*=?)?' | sort -u | tr '\n' ' ')
# No blank after them when one takes its value after "=".
listed="${long_options% }"
[[ $long_options == *=* ]] && listed+=" nospace"
cases=$(cases_"$program")
cases+=$'\n'"$program -|  $listed"
cases+=$'\n'"$program --| $listed"

failed=0
while IFS= read -r case_line; do
  line=${case_line%%|*}
  want=$(sed -E 's/^ +//; s/ +$//' <<<"${case_line#*|}")
  got=$(cd "$work/fixture" && bash -c '. "$1"; complete_line "$2"' _ \
    "$work/complete.bash" "$line" 2>&1)
  if [ "$got" != "$want" ]; then
    printf 'completing "%s" offers "%s", not "%s"\n' "$line" "$got" "$want" >&2
    failed=1
  fi
done <<<"$cases"
[ "$failed" -eq 0 ] || exit 1
echo "$program: completion loads and completes"
