#!/usr/bin/env bash
# The caller on a disk that fails under it: a small tmpfs of its own, in a
# mount namespace of the test's own (so no mount outlives the test),
# remounted read-only during a game and filled up, while the real
# tallumo-caller runs under Xvfb, driven through AT-SPI
# (tests/caller_disk_e2e_test.py). Exits 77 (skipped) where mounting is not
# permitted.
#
# Usage: caller_disk_e2e_test.sh CALLER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

skip() {
  echo "SKIP: $*" >&2
  exit 77
}

if [ -z "${TALLUMO_OWN_MOUNTS:-}" ]; then
  command -v unshare >/dev/null || skip "no unshare(1) to give the test mounts of its own"
  unshare --mount --propagation private true 2>/dev/null ||
    skip "a mount namespace of its own (unshare --mount) is not permitted here"
  # Mounts made in the new namespace are seen by its processes alone, and
  # go with the last of them.
  TALLUMO_OWN_MOUNTS=1 exec unshare --mount --propagation private -- bash "$0" "$@"
fi

source "$here/x_session.sh"
new_work_dir tallumo-caller-disk-e2e
mkdir "$work/disk"
if ! mount -t tmpfs -o size=512k,mode=0755 tallumo-test-disk "$work/disk" 2>"$work/mount.log"; then
  skip "mounting a tmpfs is not permitted here: $(cat "$work/mount.log")"
fi
cleanup_more() {
  umount "$work/disk" 2>/dev/null || umount -l "$work/disk" 2>/dev/null || true
}

start_xvfb "$work" 1600x1000x24
private_runtime_dir

python=$(pyatspi_python)
dbus-run-session -- "$python" "$here/caller_disk_e2e_test.py" "$work" "$work/disk" "$@"
