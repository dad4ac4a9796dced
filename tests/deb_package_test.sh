#!/usr/bin/env bash
# Builds the Debian package, installs it, sees the installed program open its
# window under Xvfb, and removes the package again.
set -euo pipefail
build_dir=$1
skip=77

if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then as_root() { sudo "$@"; }; else
    echo "needs root or password-less sudo to install a package"; exit $skip
  fi
else
  as_root() { "$@"; }
fi
if dpkg-query -W -f='${Status}' tallumo 2>/dev/null | grep -q 'install ok installed'; then
  echo "a tallumo package is installed already; not touching it"; exit $skip
fi

work=$(mktemp -d)
cleanup() {
  [ -n "${program:-}" ] && kill "$program" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  as_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y tallumo >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$work" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" >cpack.log) \
  || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/tallumo_*.deb)
dpkg-deb --field "$deb" Package Version Depends
dpkg-deb --field "$deb" Depends | grep -q fonts-ipafont-gothic
dpkg-deb --field "$deb" Depends | grep -q libqt6widgets6

as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb" >"$work/install.log" \
  || { cat "$work/install.log"; exit 1; }
test -x /usr/bin/Tallumo
test -f /usr/share/applications/org.tallumo.Tallumo.desktop

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
/usr/bin/Tallumo >"$work/program.log" 2>&1 &
program=$!
found=""
for _ in $(seq 100); do
  found=$(xdotool search --onlyvisible --name '^Tallumo$' 2>/dev/null | head -n 1) && [ -n "$found" ] && break
  sleep 0.1
done
if [ -z "$found" ]; then
  echo "the installed program showed no window" >&2
  cat "$work/program.log" >&2
  exit 1
fi
echo "installed program shows window $found"
kill "$program"; wait "$program" 2>/dev/null || true
program=""

as_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y tallumo >/dev/null
if [ -e /usr/bin/Tallumo ]; then echo "package removal left /usr/bin/Tallumo" >&2; exit 1; fi
echo "deb package: built, installed, started and removed"
