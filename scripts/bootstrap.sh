#!/usr/bin/env bash
# Installs, only when missing, every Debian package the build and the tests need.
# Also enables the source entry of the archive libdeflate comes from, so the build trees can
# unpack Debian's own source packages (`apt-get source`, inside the build tree): libdeflate and
# xz-utils for Win32, the LZMA SDK (lzma) for both.
# Idempotent; silent when everything is present; loud and non-zero when an install fails.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  zlib1g-dev libdeflate-dev liblzma-dev dpkg-dev libgtest-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix mingw-w64-i686-dev
  libz-mingw-w64-dev
  wine wine32:i386 wine64
  xvfb xauth
  osslsigncode openssl
  python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# The source packages the build trees unpack with apt-get source.
has_source() {
  local p
  for p in libdeflate lzma xz-utils; do
    apt-cache showsrc "$p" 2>/dev/null | grep -q "^Package: $p\$" || return 1
  done
}
need_source=0
has_source || need_source=1
[ ${#missing[@]} -eq 0 ] && [ $need_source -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  [ ${#missing[@]} -eq 0 ] || echo "bootstrap: missing packages: ${missing[*]}; run as root to install them" >&2
  [ $need_source -eq 0 ] || echo "bootstrap: no deb-src entry offers libdeflate, lzma and xz-utils; run as root to add one" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
trap 'rm -f "$log"' EXIT
fail() {
  cat "$log" >&2
  echo "bootstrap: $1" >&2
  exit 1
}
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}" >&2
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  { apt-get update -q && apt-get install -y -q --no-install-recommends "${missing[@]}"; } >"$log" 2>&1 ||
    fail "installing packages failed: ${missing[*]}"
fi

if ! has_source; then
  # The source entry names the same archive and suite the binary package came from.
  origin=$(apt-cache policy libdeflate-dev | awk '$1 ~ /^[0-9]+$/ && $2 ~ /^[a-z]+:\/\// { print $2, $3; exit }')
  uri=${origin%% *}
  dist=${origin#* }
  if [ -z "$origin" ] || [ "$dist" = "$origin" ] || [ "${dist#*/}" = "$dist" ]; then
    echo "bootstrap: cannot tell which archive libdeflate-dev comes from" >&2
    exit 1
  fi
  echo "bootstrap: adding a deb-src entry for $uri ${dist%/*} ${dist#*/}" >&2
  {
    echo "# Added by Tidewright's scripts/bootstrap.sh: libdeflate's source for the Win32 build."
    echo "Types: deb-src"
    echo "URIs: $uri"
    echo "Suites: ${dist%/*}"
    echo "Components: ${dist#*/}"
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    if [ -f "$keyring" ]; then echo "Signed-By: $keyring"; fi
  } >/etc/apt/sources.list.d/tidewright-src.sources
  apt-get update -q >"$log" 2>&1 || fail "updating the package lists failed"
  has_source || fail "the deb-src entry does not offer libdeflate, lzma and xz-utils"
fi
