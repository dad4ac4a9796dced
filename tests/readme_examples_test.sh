#!/usr/bin/env bash
# The README's examples are true as written:
# - a block fenced as ```console is a shell session: each line that starts
#   with "$ " is a command (a line ending in "\" goes on to the next line),
#   and the lines up to the next command are what it prints, standard error
#   included. The blocks run in order, in one folder that holds a fresh copy
#   of examples/, with PROGRAM's folder first on the PATH.
# - a block fenced as ```text FILE shows FILE, whose lines end in CR LF.
#   readme_examples_test.sh SOURCE_DIR PROGRAM...
set -euo pipefail
if [ "$#" -lt 2 ]; then
  echo "usage: $0 SOURCE_DIR PROGRAM..." >&2
  exit 2
fi
source_dir=$1
shift
readme=$source_dir/README.md

for program in "$@"; do
  PATH="$(cd "$(dirname "$program")" && pwd):$PATH"
done
export PATH LC_ALL=C.UTF-8 TZ=UTC

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/clone" "$work/blocks"
cp -R "$source_dir/examples" "$work/clone/examples"
export HOME=$work/clone

# Splits the README into blocks/N.console and blocks/N.text (its first line
# the file it shows).
awk -v dir="$work/blocks" '
  !inside && /^```console$/ { inside = 1; out = sprintf("%s/%03d.console", dir, ++n); printf "" >out; next }
  !inside && /^```text [^ ]+$/ {
    inside = 1; out = sprintf("%s/%03d.text", dir, ++n); print $2 >out; next
  }
  inside && /^```$/ { inside = 0; close(out); next }
  inside { print >>out }' "$readme"

failed=0
shown=0
for block in "$work/blocks"/*; do
  case $block in
    *.text)
      file=$(head -n 1 "$block")
      if ! cmp -s <(tail -n +2 "$block" | sed 's/$/\r/') "$source_dir/$file"; then
        echo "README.md shows $file otherwise than it is (with CR LF line ends)" >&2
        failed=1
      fi
      ;;
    *.console)
      # A script that prints each command as shown and runs it: $? carries
      # from one command to the next as in a shell.
      script=$work/session.bash
      awk '
        function flush() {
          if (command == "") return
          gsub(/\047/, "\047\\\047\047", shown); gsub(/\047/, "\047\\\047\047", command)
          printf "printf %%s\\\\n \047%s\047\n(exit $status); eval \047%s\047 2>&1; status=$?\n", shown, command
          command = ""; shown = ""
        }
        continued { command = command "\n" $0; shown = shown "\n" $0; continued = /\\$/; next }
        /^\$ / { flush(); command = substr($0, 3); shown = $0; continued = /\\$/; next }
        { flush() }
        END { flush() }' "$block" >"$script"
      actual=$(cd "$work/clone" && status=0 bash --norc --noprofile "$script" 2>&1)
      if [ "$actual" != "$(cat "$block")" ]; then
        echo "README.md: a session runs otherwise (< README, > as run):" >&2
        diff "$block" <(echo "$actual") >&2 || true
        failed=1
      fi
      ;;
  esac
  shown=$((shown + 1))
done
[ "$shown" -gt 0 ] || { echo "README.md: no examples found" >&2; exit 1; }
[ "$failed" -eq 0 ] || exit 1
echo "README.md: $shown examples as written"
