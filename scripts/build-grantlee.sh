#!/usr/bin/env bash
# Builds Grantlee 5.3.1 for Qt 6 from Debian's own source package, with the patches of
# scripts/grantlee-patches applied, and installs it into a cached prefix that later runs reuse.
# "--prefix" only prints that prefix. "--unpatched" builds (or prints) the engine as released,
# which only the tests use: it is the reference the patched engine's renderings are held to.
set -euo pipefail

version=5.3.1
sha256=ba288ae9ed37ec0c3622ceb40ae1f7e1e6b2ea89216ad8587f0863d64be24f06
# Applied in this order; each is checked before it is applied.
patches=(
  "0001-lookups-and-loops-without-conversions.patch 2adc89283b2c3bf2719b9043373a3e5e5e517aa9108482c6e925d416abe66306"
  "0002-scripted-factory-without-node.patch 8f16dc9b5a2a9a1a893c3080bcde0057a9cec12b53c510908f3e169769ea6274"
  "0003-loop-counters-in-place.patch 5014e708ea231ded422f301bbc80c986cd5efb7711fff02002a280ea37588f98"
)

here=$(cd "$(dirname "$0")" && pwd)
cache=${OSTREL_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ostrel}

fail() { echo "build-grantlee: $*" >&2; exit 1; }

print_prefix=false
unpatched=false
for arg in "$@"; do
  case $arg in
    --prefix) print_prefix=true ;;
    --unpatched) unpatched=true ;;
    *) fail "unknown argument $arg" ;;
  esac
done

# The released engine keeps the prefix it always had; a patched one is cached under a name that
# the patches' checksums decide, so builds with other patches, or none, stand beside it.
prefix=$cache/grantlee-$version-qt6
if ! $unpatched && [ ${#patches[@]} -gt 0 ]; then
  key=$(printf '%s\n' "${patches[@]}" | sha256sum | cut -c1-12)
  prefix=$prefix-p$key
fi

if $print_prefix; then echo "$prefix"; exit 0; fi
if [ -f "$prefix/.complete" ]; then echo "Grantlee $version (Qt 6) found in $prefix"; exit 0; fi

# Builds of the same prefix from several worktrees at once take turns; the one that comes second
# finds the first one's result.
mkdir -p "$cache"
exec 9>"$prefix.lock"
flock 9
if [ -f "$prefix/.complete" ]; then echo "Grantlee $version (Qt 6) found in $prefix"; exit 0; fi
[ ! -e "$prefix" ] || fail "$prefix exists but is incomplete: remove it and run again"

# The mirror comes from this machine's own apt configuration.
mirror=""
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  mirror=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' "$f")
  [ -n "$mirror" ] && break
done
if [ -z "$mirror" ]; then
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    mirror=$(awk '$1 == "deb" || $1 == "deb-src" { for (i = 2; i <= NF; i++) if ($i ~ /^(https?|ftp):/ && $i !~ /security/) { print $i; exit } }' "$f")
    [ -n "$mirror" ] && break
  done
fi
[ -n "$mirror" ] || fail "no Debian mirror found in the apt configuration"

work=$(mktemp -d)
staging=$(mktemp -d "$cache/.staging.XXXXXX")
trap 'rm -rf "$work" "$staging"' EXIT
mkdir -p "$work/lists/partial" "$work/src"
cat > "$work/sources.list" <<SRC
deb-src $mirror trixie main
SRC
apt_opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
          -o "Dir::State::Lists=$work/lists" -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=")

echo "Fetching the grantlee5 source package from $mirror (trixie)"
apt-get "${apt_opts[@]}" update >"$work/update.log" 2>&1 || { cat "$work/update.log" >&2; fail "could not read the trixie source index"; }
(cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only --tar-only grantlee5) \
  || fail "download of the grantlee5 source package failed"

tarball=$(ls "$work/src"/grantlee5_"$version".orig.tar.* 2>/dev/null | head -n 1)
[ -n "$tarball" ] || fail "the source package holds no grantlee5_$version.orig tarball"
echo "$sha256  $tarball" | sha256sum -c - >/dev/null || fail "SHA-256 mismatch for $(basename "$tarball")"

mkdir -p "$work/tree"
tar -xf "$tarball" -C "$work/tree" --strip-components=1
if ! $unpatched; then
  for entry in "${patches[@]}"; do
    read -r name sum <<<"$entry"
    file=$here/grantlee-patches/$name
    [ -f "$file" ] || fail "missing patch $file"
    echo "$sum  $file" | sha256sum -c - >/dev/null || fail "SHA-256 mismatch for $name"
    patch -d "$work/tree" -p1 --forward --batch --quiet <"$file" || fail "$name does not apply"
  done
fi
cmake -S "$work/tree" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DGRANTLEE_BUILD_WITH_QT6=ON -DBUILD_TESTS=OFF \
  -DBUILD_TEXTDOCUMENT=OFF -DBUILD_MAIN_PLUGINS=ON -DBUILD_I18N_PLUGIN=ON -DBUILD_SCRIPT_PLUGIN=ON \
  -DCMAKE_INSTALL_RPATH="$prefix/lib" >"$work/configure.log" 2>&1 \
  || { cat "$work/configure.log" >&2; fail "configuring Grantlee failed"; }
cmake --build "$work/build" -j "${OSTREL_JOBS:-$(nproc)}" || fail "building Grantlee failed"
# Installed beside the cache and moved into place whole, so that no other build ever sees a
# prefix half written.
DESTDIR=$staging cmake --install "$work/build" >/dev/null || fail "installing Grantlee failed"
touch "$staging$prefix/.complete"
mv -T "$staging$prefix" "$prefix" || fail "could not move the build into $prefix"
echo "Grantlee $version (Qt 6) installed in $prefix"
