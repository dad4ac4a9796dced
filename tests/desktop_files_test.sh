#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo pass their validators, and
# `cmake --install` puts every file where desktops look for it, with the
# programs that the entry starts and the metainfo names.
set -euo pipefail
source_dir=$1
build_dir=$2
app_id=org.tallumo.Tallumo
caller_id=org.tallumo.Caller

fail() { echo "$*" >&2; exit 1; }

desktop-file-validate "$source_dir/packaging/$app_id.desktop"
appstreamcli validate --no-net "$source_dir/packaging/$app_id.metainfo.xml"
desktop-file-validate "$source_dir/packaging/$caller_id.desktop"
appstreamcli validate --no-net "$source_dir/packaging/$caller_id.metainfo.xml"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build_dir" --prefix "$stage/usr" >/dev/null
for file in \
  bin/tallumo \
  bin/tallumo-check \
  bin/tallumo-make \
  bin/tallumo-caller \
  share/applications/$caller_id.desktop \
  share/icons/hicolor/scalable/apps/$caller_id.svg \
  share/metainfo/$caller_id.metainfo.xml \
  share/man/man1/tallumo-caller.1.gz \
  share/bash-completion/completions/tallumo-caller \
  share/applications/$app_id.desktop \
  share/icons/hicolor/scalable/apps/$app_id.svg \
  share/metainfo/$app_id.metainfo.xml \
  share/man/man1/tallumo.1.gz \
  share/man/man1/tallumo-check.1.gz \
  share/man/man1/tallumo-make.1.gz \
  share/bash-completion/completions/tallumo-check \
  share/bash-completion/completions/tallumo-make \
  share/doc/tallumo/copyright; do
  [ -f "$stage/usr/$file" ] || fail "not installed: $file"
done
for id in $app_id $caller_id; do
  appstreamcli validate --no-net "$stage/usr/share/metainfo/$id.metainfo.xml"
  exec_line=$(grep '^Exec=' "$stage/usr/share/applications/$id.desktop")
  program=${exec_line#Exec=}
  program=${program%% *}
  [ -x "$stage/usr/bin/$program" ] || fail "$id starts $program, which is not installed"
  for binary in $(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$stage/usr/share/metainfo/$id.metainfo.xml"); do
    [ -x "$stage/usr/bin/$binary" ] || fail "the metainfo names $binary, which is not installed"
  done
done
echo "desktop files: valid and installed"
