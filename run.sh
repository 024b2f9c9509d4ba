#!/usr/bin/env bash
# Builds the program and starts it with the given design files.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$ROOT/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display found; running the program on a virtual display (xvfb-run), where it cannot be seen. Press Ctrl+C to stop it." >&2
  exec xvfb-run -a "$BUILD_DIR/bin/quil" "$@"
fi
exec "$BUILD_DIR/bin/quil" "$@"
