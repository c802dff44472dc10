#!/usr/bin/env bash
# Installs every Debian package Ostrel needs, builds the Grantlee template engine for Qt 6
# into a cached prefix (once), then configures and builds the project into build/.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${OSTREL_BUILD_DIR:-$here/build}
jobs=${OSTREL_JOBS:-$(nproc)}

packages=(
  build-essential clang lld cmake ninja-build pkg-config dpkg-dev ca-certificates patch util-linux
  qt6-base-dev qt6-base-private-dev qt6-base-dev-tools qt6-svg-dev qt6-declarative-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n libqt6svg6 qt6-qpa-plugins
  libgl-dev libxkbcommon-dev
  libbenchmark-dev libbox2d-dev libchipmunk-dev libcgal-dev
  libssl-dev libcurl4-openssl-dev libxxhash-dev
  xvfb xauth xdotool imagemagick qt6ct
  libglib2.0-bin shared-mime-info
  exfat-fuse exfatprogs fusefat dosfstools acl e2fsprogs strace
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

"$here/scripts/build-grantlee.sh"
# The engine as released, for the tests that hold the patched one to it.
"$here/scripts/build-grantlee.sh" --unpatched

prefix=$("$here/scripts/build-grantlee.sh" --prefix)
reference=$("$here/scripts/build-grantlee.sh" --unpatched --prefix)
# Grantlee5_DIR is named too: a build folder made with another engine's prefix keeps the one it
# found first otherwise.
cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_PREFIX_PATH="$prefix" -DGrantlee5_DIR="$prefix/lib/cmake/Grantlee5" \
  -DOSTREL_REFERENCE_GRANTLEE="$reference"
cmake --build "$build_dir" -j "$jobs"
echo "Built: $build_dir/bin/ostrel"
