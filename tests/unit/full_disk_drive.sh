#!/usr/bin/env bash
# full_disk_drive.sh setup|cleanup MOUNTPOINT PREFIX: mounts a 256 KiB tmpfs at MOUNTPOINT and
# maps the Wine drive T: of PREFIX to it, so the Win32 tests can fill a disk; cleanup undoes
# both. Where mounting is refused, setup says so and leaves T: absent (the tests then skip).
set -uo pipefail
action=$1 mountpoint=$2 prefix=$3
link="$prefix/dosdevices/t:"
case "$action" in
  setup)
    mkdir -p "$mountpoint"
    if ! mountpoint -q "$mountpoint" && ! mount -t tmpfs -o size=256k tmpfs "$mountpoint" 2>/dev/null; then
      echo "full-disk drive: cannot mount a tmpfs at $mountpoint (needs root); the full-disk tests will skip"
      exit 0
    fi
    # The prefix is made on first use; make sure it exists before adding a drive to it.
    "$(dirname "$0")/../../scripts/wine-run.sh" "$prefix" cmd /c exit >/dev/null 2>&1 || true
    ln -sfn "$mountpoint" "$link"
    echo "full-disk drive: T: is a 256 KiB tmpfs at $mountpoint"
    ;;
  cleanup)
    rm -f "$link"
    if mountpoint -q "$mountpoint"; then umount "$mountpoint"; fi
    rmdir "$mountpoint" 2>/dev/null || true
    ;;
esac
