#!/usr/bin/env bash
# Installs the Debian packages the project needs. Works as root and through sudo.
#   scripts/install-deps.sh run   what building and running the programs needs
#   scripts/install-deps.sh       that and what the tests, benchmarks, manual
#                                 pages and the Debian package need
set -euo pipefail

run_packages=(
  build-essential cmake
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6svg6
  fonts-ipafont-gothic
  libsodium-dev libqrencode-dev qt6-speech-dev qt6-speech-flite-plugin
  zlib1g-dev pkgconf
  # tallumo-room: its least privilege (seccomp where Landlock is missing), its
  # HTTP server; the delivery benchmark's server and clients use Beast too.
  libseccomp-dev libboost1.81-dev
  # qt6-speech-dev's headers and CMake files need QtQmlIntegration from here.
  qt6-declarative-dev
  # tallumo-room: HTTP on Boost.Beast, JSON.
  libboost1.81-dev nlohmann-json3-dev
)
test_packages=(
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick qt6ct poppler-utils
  # The window's start benchmark waits for the map with a small X client.
  libx11-dev
  desktop-file-utils appstream dpkg-dev file
  scdoc man-db lintian bash-completion pkgconf
  clang-tidy clang-format
  at-spi2-core python3-pyatspi dbus-daemon
  # A window asked to close as a window manager asks (WM_DELETE_WINDOW).
  python3-xlib
  zbar-tools python3-reportlab python3-cryptography
  # The printed sheet's Helvetica rendered with Helvetica's own metrics, as
  # a printer sets it, so that its measured sizes are the printed ones.
  fonts-liberation2
  # The caller's failing-disk test: a tmpfs in a mount namespace of its own.
  mount util-linux
  # The room's pages in a real browser, and its script under node; npm
  # installs axe-core for the tests into the build folder.
  chromium chromium-driver python3-selenium nodejs npm
)

case "${1:-all}" in
  run) packages=("${run_packages[@]}") ;;
  all) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [run]" >&2; exit 2 ;;
esac

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for package in "${packages[@]}"; do
  # A node.js from elsewhere brings its own npm, and Debian's would conflict.
  [ "$package" = npm ] && command -v npm >/dev/null && continue
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
    || missing+=("$package")
done

if [ "${#missing[@]}" -gt 0 ]; then
  as_root apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
