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

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DQUIL_SANITIZE=$SANITIZE >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
