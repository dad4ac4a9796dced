#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo pass their validators, and
# `cmake --install` puts every file where desktops look for it.
set -euo pipefail
source_dir=$1
build_dir=$2

desktop-file-validate "$source_dir/packaging/org.tallumo.Tallumo.desktop"
appstreamcli validate --no-net "$source_dir/packaging/org.tallumo.Tallumo.metainfo.xml"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build_dir" --prefix "$stage/usr" >/dev/null
for file in \
  bin/Tallumo \
  bin/tallumo-check \
  bin/tallumo-make \
  share/applications/org.tallumo.Tallumo.desktop \
  share/icons/hicolor/scalable/apps/org.tallumo.Tallumo.svg \
  share/metainfo/org.tallumo.Tallumo.metainfo.xml; do
  if [ ! -f "$stage/usr/$file" ]; then
    echo "not installed: $file" >&2
    exit 1
  fi
done
appstreamcli validate --no-net "$stage/usr/share/metainfo/org.tallumo.Tallumo.metainfo.xml"
echo "desktop files: valid and installed"
