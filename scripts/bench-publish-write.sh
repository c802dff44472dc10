#!/usr/bin/env bash
# The cost of writing a 1001-file publish over 1001 existing files on an ext4 volume, as medians
# of interleaved runs:
#  1. this build's write road (bench_publishwrite) against cp -r and sync -f of the same bytes;
#  2. `ostrel --process` of a 1000-body chipmunk project (1001 files) with this build and with
#     another build, each run followed by cp -r and sync -f of what it wrote.
# Needs root for the loop mount. Usage:
#   scripts/bench-publish-write.sh BUILD_DIR [OTHER_BUILD_DIR] [RUNS]
set -euo pipefail

build=$(realpath "${1:?usage: $0 BUILD_DIR [OTHER_BUILD_DIR] [RUNS]}")
other=${2:-}
runs=${3:-7}
[ -n "$other" ] && other=$(realpath "$other")

work=$(mktemp -d /tmp/ostrel-bench-publish-write.XXXXXX)
volume="$work/volume"
mkdir -p "$volume" "$work/home/.config"
cleanup() {
  umount "$volume" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

truncate -s 1G "$work/ext4.img"
mkfs.ext4 -q -F "$work/ext4.img"
mount -o loop "$work/ext4.img" "$volume"

echo "== load: $(uptime)"
echo "== the write road against cp -r and sync -f ($runs interleaved repetitions)"
OSTREL_BENCH_FOLDER="$volume" "$build/bench/bench_publishwrite" --benchmark_repetitions="$runs" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true | grep -E "median|^Benchmark"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now() { date +%s%N; }

project="$volume/project"
"$build/bench/bench_publishwrite" --write-project="$project" 1000
publish() {
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$1/bin/ostrel" --process "$project/project.okr" >/dev/null
}
# The files exist before the first measured run, as a publish over earlier files finds them.
publish "$build"
mkdir -p "$volume/copy"
cp -r "$project/out/." "$volume/copy"
sync -f "$volume"
echo "== ostrel --process over $(find "$project/out" -type f | wc -l) existing files ($runs interleaved runs, ms)"
: > "$work/this"; : > "$work/other"; : > "$work/copy"
for _ in $(seq "$runs"); do
  start=$(now); publish "$build"; echo $(( ($(now) - start) / 1000000 )) >> "$work/this"
  if [ -n "$other" ]; then
    start=$(now); publish "$other"; echo $(( ($(now) - start) / 1000000 )) >> "$work/other"
  fi
  start=$(now); cp -r "$project/out/." "$volume/copy" && sync -f "$volume/copy"
  echo $(( ($(now) - start) / 1000000 )) >> "$work/copy"
done
echo "this build   ($build): median $(median < "$work/this") ms  [$(tr '\n' ' ' < "$work/this")]"
[ -n "$other" ] && echo "other build  ($other): median $(median < "$work/other") ms  [$(tr '\n' ' ' < "$work/other")]"
echo "cp -r + sync -f of the same bytes: median $(median < "$work/copy") ms  [$(tr '\n' ' ' < "$work/copy")]"
echo "== load: $(uptime)"
