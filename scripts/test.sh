#!/usr/bin/env bash
# Builds what changed and runs the whole test suite headless.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${OSTREL_BUILD_DIR:-$here/build}
jobs=${OSTREL_JOBS:-$(nproc)}
[ -f "$build_dir/CMakeCache.txt" ] || { echo "No build in $build_dir: run scripts/setup.sh first" >&2; exit 1; }
cmake --build "$build_dir" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "$@"
