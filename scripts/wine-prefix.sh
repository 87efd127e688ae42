# Sourced by the Wine wrappers: the environment every Win32 program of the tests runs in, and the
# making of a 32-bit prefix on first use.

# tw_wine_env PREFIX: Mono and Gecko are disabled so no installer dialog appears.
tw_wine_env() {
  export WINEPREFIX="$1" WINEARCH=win32 WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml="
}

# tw_make_prefix PREFIX: makes the prefix unless it is ready, under a lock beside it, so that
# programs started side by side make it once.
tw_make_prefix() {
  local prefix=$1
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.tw-ready" ]; then
      tw_wine_env "$prefix"
      rm -rf "$prefix"
      wine wineboot --init >/dev/null 2>&1 || true
      wineserver -w
      [ -f "$prefix/system.reg" ] || { echo "wine-prefix: could not make the prefix $prefix" >&2; exit 1; }
      touch "$prefix/.tw-ready"
    fi
  ) 9>"$prefix.lock"
}
