#!/usr/bin/env bash
# gui-test.sh run TEMPLATE WORK SECONDS PROGRAM [ARGS...]
#   Runs a Win32 GUI test program under Wine on a desktop of its own, so that GUI tests can run
#   side by side without seeing each other's windows, focus or screen: the folder WORK holds a
#   copy of the template prefix TEMPLATE (made on first use, copied in about a second instead of
#   a wineboot each time), served by its own wineserver, on a virtual display (Xvfb) of its own.
#   The program is stopped after SECONDS. However the run ends (passed, failed, timed out or
#   interrupted) the prefix's processes, its wineserver and the display are ended and WORK is
#   removed. Exits with the program's status, 124 after the time-out. TW_GUI_DRIVES, when set,
#   holds "x:=FOLDER" entries split by "|": drive x: of the prefix is mapped to the host's FOLDER.
#   TW_GUI_DRIVE_TYPES likewise holds "x:=TYPE" entries, TYPE one of Wine's drive types (hd,
#   network, floppy, cdrom): what the system reports for drive x:. TW_GUI_NO_DISPLAY=1 runs the
#   program the same way but with no display at all: DISPLAY (and WAYLAND_DISPLAY) unset and no
#   Xvfb, as on a server where an unattended install must need none. TW_GUI_DPI, when set, is
#   the display's DPI (the prefix's LogPixels; 96 when unset), as a scaled laptop screen has; the
#   display's 1024 x 768 pixels grow by the same scale.
# gui-test.sh leftovers ROOT
#   Ends what runs of the WORK folders under ROOT left behind (they were killed without a chance
#   to clean up) and removes them; exits 1 when there was anything, naming it.
set -euo pipefail
scripts=$(dirname "$(realpath "$0")")
. "$scripts/wine-prefix.sh"

# The process id and start time of a live process (nothing for one that ended), so that a
# recorded id is never taken for another process that got the same id later.
process_stamp() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  read -r -a fields <<<"${stat##*) }"
  if [ "${fields[0]}" != Z ]; then echo "$1 ${fields[19]}"; fi
}

# end_desktop WORK: ends the prefix's processes and server and the display, removes WORK.
# Prints what was still running.
end_desktop() {
  local work=$1
  if [ -d "$work/prefix" ] && WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null; then
    echo "wineserver of $work/prefix"
    WINEPREFIX="$work/prefix" wineserver -w 2>/dev/null || true
  fi
  if [ -f "$work/xvfb.pid" ]; then
    local pid started
    read -r pid started <"$work/xvfb.pid" || true
    if [ -n "${pid:-}" ] && [ "$(process_stamp "$pid")" = "$pid $started" ]; then
      echo "Xvfb $pid"
      kill "$pid" 2>/dev/null || true
      # Xvfb ends within moments of SIGTERM; a bounded wait, then it is killed.
      for _ in $(seq 100); do [ -d "/proc/$pid" ] || break; sleep 0.05; done
      kill -9 "$pid" 2>/dev/null || true
    fi
  fi
  rm -rf "$work"
}

case "${1:-}" in
  run) ;;
  leftovers)
    root=$(realpath -m "$2")
    left=0
    for work in "$root"/*/; do
      [ -d "$work" ] || continue
      what=$(end_desktop "${work%/}")
      if [ -n "$what" ]; then
        echo "gui-test: left running by ${work%/}: $(echo "$what" | paste -sd, -)" >&2
        left=1
      fi
    done
    exit "$left"
    ;;
  *)
    echo "usage: gui-test.sh run TEMPLATE WORK SECONDS PROGRAM [ARGS...] | leftovers ROOT" >&2
    exit 2
    ;;
esac

template=$(realpath -m "$2")
work=$(realpath -m "$3")
seconds=$4
shift 4

# A run of the same WORK that was killed leaves its desktop behind: end it first.
end_desktop "$work" >/dev/null
mkdir -p "$work"
trap 'end_desktop "$work" >/dev/null' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

tw_make_prefix "$template"
cp -a "$template" "$work/prefix"
tw_wine_env "$work/prefix"
if [ -n "${TW_GUI_DRIVES:-}" ]; then
  IFS='|' read -r -a drives <<<"$TW_GUI_DRIVES"
  for drive in "${drives[@]}"; do
    letter=${drive%%=*}
    if ! [[ $letter =~ ^[a-z]:$ ]] || [ "$letter" = "$drive" ]; then
      echo "gui-test: TW_GUI_DRIVES: \"$drive\" is no \"x:=FOLDER\"" >&2
      exit 2
    fi
    # The link goes with WORK; the folder it names stays.
    ln -sfn "${drive#*=}" "$work/prefix/dosdevices/$letter"
  done
fi
if [ -n "${TW_GUI_DRIVE_TYPES:-}" ]; then
  IFS='|' read -r -a types <<<"$TW_GUI_DRIVE_TYPES"
  for entry in "${types[@]}"; do
    letter=${entry%%=*} type=${entry#*=}
    if ! [[ $letter =~ ^[a-z]:$ && $type =~ ^(hd|network|floppy|cdrom)$ ]]; then
      echo "gui-test: TW_GUI_DRIVE_TYPES: \"$entry\" is no \"x:=TYPE\" of a known type" >&2
      exit 2
    fi
    wine reg add 'HKLM\Software\Wine\Drives' /v "$letter" /d "$type" /f >/dev/null
  done
  # Wine reads the types when the prefix's server starts: this one ends first.
  wineserver -w
fi

if [ -n "${TW_GUI_DPI:-}" ]; then
  if ! [[ $TW_GUI_DPI =~ ^[1-9][0-9]{1,2}$ ]]; then
    echo "gui-test: TW_GUI_DPI: \"$TW_GUI_DPI\" is no DPI" >&2
    exit 2
  fi
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$TW_GUI_DPI" /f >/dev/null
  wineserver -w
fi
if [ "${TW_GUI_NO_DISPLAY:-}" = 1 ]; then
  unset DISPLAY WAYLAND_DISPLAY
else
  # The display: Xvfb picks a free number itself and writes it once it accepts clients.
  mkfifo "$work/display"
  # A scaled screen has as many pixels more: the same desktop at 96 DPI, only sharper.
  dpi=${TW_GUI_DPI:-96}
  Xvfb -displayfd 3 -screen 0 "$((1024 * dpi / 96))x$((768 * dpi / 96))x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  process_stamp $! >"$work/xvfb.pid"
  display=""
  read -r -t 30 display <"$work/display" || true
  if [ -z "$display" ]; then
    echo "gui-test: the virtual display did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$display"
fi

status=0
timeout --kill-after=10 "$seconds" wine "$@" &
wait $! || status=$?
if [ "$status" -eq 124 ]; then echo "gui-test: $1 did not end within $seconds s and was stopped" >&2; fi
exit "$status"
