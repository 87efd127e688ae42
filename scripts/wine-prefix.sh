# Sourced by the Wine wrappers: the environment every Win32 program of the tests runs in, and the
# making of a 32-bit prefix on first use.

# Bump when the prefixes must be made anew: a prefix whose ready mark differs is remade.
tw_prefix_version=5

# tw_wine_env PREFIX: Mono and Gecko are disabled so no installer dialog appears. So is the
# menu builder: Wine starts it behind every shortcut saved, where it writes the host's menus and
# reads the shortcut's target in the background, racing the next step of a test over that file.
tw_wine_env() {
  export WINEPREFIX="$1" WINEARCH=win32 WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# tw_make_prefix PREFIX: makes the prefix unless it is ready, under a lock beside it, so that
# programs started side by side make it once.
tw_make_prefix() {
  local prefix=$1
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ "$(cat "$prefix/.tw-ready" 2>/dev/null)" != "$tw_prefix_version" ]; then
      tw_wine_env "$prefix"
      if [ -d "$prefix" ]; then wineserver -k 2>/dev/null || true; fi
      rm -rf "$prefix"
      wine wineboot --init >/dev/null 2>&1 || true
      # No window manager runs on the test displays. Windows handed to one make Wine wait up to
      # two seconds for it whenever a shown window is hidden, with the program's thread stalled;
      # as Wine's own windows they are placed and activated at once.
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
      # A program that crashes gets Wine's debugger, which prints the backtrace and ends it; its
      # crash dialog would instead wait on the display for a click no test gives, until the
      # test's time runs out.
      wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
      wineserver -w
      # Wine links the profile's Desktop, Documents, Templates and the like to the host's home
      # folder: shortcuts and files the cases make there would meet those of every other prefix
      # (and the uninstaller rightly leaves a file whose folder leads elsewhere).
      local link
      while IFS= read -r -d '' link; do
        rm -f "$link" && mkdir "$link"
      done < <(find "$prefix/drive_c/users" -type l -print0)
      if [ ! -f "$prefix/system.reg" ] || ! grep -q '^"Managed"="N"' "$prefix/user.reg" ||
        ! grep -q '^"ShowCrashDialog"=dword:00000000' "$prefix/user.reg"; then
        echo "wine-prefix: could not make the prefix $prefix" >&2
        exit 1
      fi
      echo "$tw_prefix_version" >"$prefix/.tw-ready"
    fi
  ) 9>"$prefix.lock"
}
