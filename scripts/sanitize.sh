#!/usr/bin/env bash
# Builds the program and its tests with the address and undefined-behaviour sanitizers into a
# build folder of its own (build-asan/) and runs the suite there. Any finding fails the test that
# made it; the suppression files in scripts/sanitizers/ cover only libraries we do not own.
# Arguments go to ctest (for example -R tst_helpzone).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${OSTREL_SANITIZE_BUILD_DIR:-$here/build-asan}
jobs=${OSTREL_JOBS:-4}
prefix=${OSTREL_GRANTLEE_PREFIX:-$("$here/scripts/build-grantlee.sh" --prefix)}
reference=${OSTREL_REFERENCE_GRANTLEE:-$("$here/scripts/build-grantlee.sh" --unpatched --prefix)}
supp=$here/scripts/sanitizers

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Line tables are all the reports' stack traces need, and -O1 builds faster than -O2 while
# keeping the program's stack frames and checks.
cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_PREFIX_PATH="$prefix" -DGrantlee5_DIR="$prefix/lib/cmake/Grantlee5" \
  -DOSTREL_REFERENCE_GRANTLEE="$reference" -DOSTREL_SANITIZE=ON "${launcher[@]}"
cmake --build "$build_dir" -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:suppressions=$supp/asan.supp
export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp
export QT_QPA_PLATFORM=offscreen
# The clang syntax check compiles nothing that runs, so it has nothing to find here.
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" -LE clang "$@"
