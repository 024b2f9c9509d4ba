#!/usr/bin/env bash
# Shared by run.sh and test.sh: installs what is missing, configures and builds.
# BUILD_DIR picks the build folder (default build/); QUIL_SANITIZE=1 builds
# with AddressSanitizer and UndefinedBehaviorSanitizer (default folder build-asan/).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/scripts/deps.sh"

SANITIZE=OFF
if [ "${QUIL_SANITIZE:-0}" = "1" ]; then
  SANITIZE=ON
  : "${BUILD_DIR:=$ROOT/build-asan}"
fi
: "${BUILD_DIR:=$ROOT/build}"
export BUILD_DIR

# Qt's moc runs per target only when its known inputs change; a source file
# added to or removed from a globbed folder is not one of them. When the set of
# sources changed since the last build, the moc output is made afresh.
SOURCES_LIST="$BUILD_DIR/.quil-sources"
NOW_SOURCES="$(cd "$ROOT" && find . -path ./build -prune -o -path './build-*' -prune -o \
  \( -name '*.cpp' -o -name '*.h' \) -print | sort)"
if [ -d "$BUILD_DIR" ] && [ "$NOW_SOURCES" != "$(cat "$SOURCES_LIST" 2>/dev/null)" ]; then
  find "$BUILD_DIR" -maxdepth 2 -type d -name '*_autogen' -exec rm -rf {} +
fi

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DQUIL_SANITIZE=$SANITIZE >/dev/null
mkdir -p "$BUILD_DIR"
printf '%s' "$NOW_SOURCES" > "$SOURCES_LIST"
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
