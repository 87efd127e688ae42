#!/usr/bin/env bash
# space_drives.sh setup|cleanup FOLDER: mounts a tmpfs of 5 GiB at FOLDER/v and one of 2 MiB
# at FOLDER/w, the folders the component cases' group maps to its drives V: and W:, so they
# meet known amounts of free space; cleanup unmounts both. A tmpfs takes memory only for what
# is written to it. Where mounting is refused, setup says so and leaves plain folders (the
# cases that need the drives then skip).
set -uo pipefail
action=$1 folder=$2
names=(v w)
sizes=(5g 2m)
case "$action" in
  setup)
    for i in 0 1; do
      mountpoint="$folder/${names[$i]}"
      mkdir -p "$mountpoint"
      if mountpoint -q "$mountpoint"; then continue; fi
      if ! mount -t tmpfs -o "size=${sizes[$i]}" tmpfs "$mountpoint" 2>/dev/null; then
        echo "space drives: cannot mount a tmpfs at $mountpoint (needs root); the free-space cases will skip"
        exit 0
      fi
      echo "space drives: ${names[$i]^^}: is a ${sizes[$i]} tmpfs at $mountpoint"
    done
    ;;
  cleanup)
    for name in "${names[@]}"; do
      mountpoint="$folder/$name"
      if mountpoint -q "$mountpoint"; then umount "$mountpoint"; fi
      rmdir "$mountpoint" 2>/dev/null || true
    done
    rmdir "$folder" 2>/dev/null || true
    ;;
esac
