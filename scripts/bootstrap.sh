#!/usr/bin/env bash
# Installs, only when missing, every Debian package the build and the tests need.
# Idempotent; silent when everything is present; loud and non-zero when an install fails.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  zlib1g-dev libgtest-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix mingw-w64-i686-dev
  libz-mingw-w64-dev
  wine wine32:i386
  xvfb xauth
  python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "bootstrap: missing packages: ${missing[*]}; run as root to install them" >&2
  exit 1
fi

echo "bootstrap: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
log=$(mktemp)
if ! { apt-get update -q && apt-get install -y -q --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "bootstrap: installing packages failed: ${missing[*]}" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
