# Sourced by the NSIS benchmarks: installs Debian's nsis, the benchmarks' peer, when missing.
if ! command -v makensis >/dev/null; then
  echo "bench: installing Debian's nsis (the benchmark's peer)" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -q --no-install-recommends nsis >/dev/null 2>&1 ||
    { apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends nsis >/dev/null; }
fi
