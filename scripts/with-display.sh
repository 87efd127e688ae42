#!/usr/bin/env bash
# with-display.sh COMMAND...: runs COMMAND with a virtual X display (Xvfb) for the GUI tests.
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then exec "$@"; fi
exec xvfb-run -a -s "-screen 0 1024x768x24" "$@"
