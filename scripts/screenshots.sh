#!/usr/bin/env bash
# Takes the README's two pictures of the editor window, light and dark, from the real program
# under Xvfb. The dark run picks its palette the way a desktop user does without a desktop that
# sets one: through the qt6ct platform theme with its "darker" colour scheme.
#
#   bash scripts/screenshots.sh [output folder]   (default docs/images; needs a build in build/)
#
# OSTREL_BUILD_DIR names another build folder, OSTREL_SCREENSHOT_DISPLAY another X display (:43).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${OSTREL_BUILD_DIR:-$here/build}
out_dir=${1:-$here/docs/images}
display=${OSTREL_SCREENSHOT_DISPLAY:-:43}

program=$build_dir/bin/ostrel
sample_writer=$build_dir/tests/tools/ostrel_sampleproject
for tool in "$program" "$sample_writer"; do
  [ -x "$tool" ] || { echo "Missing $tool: run scripts/setup.sh first" >&2; exit 1; }
done
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "Missing $tool: run scripts/setup.sh first" >&2; exit 1; }
done
[ -e /usr/share/qt6ct/colors/darker.conf ] || { echo "Missing qt6ct: run scripts/setup.sh first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1400x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "Xvfb did not start on $display" >&2; cat "$work/xvfb.log" >&2; exit 1; }

XDG_RUNTIME_DIR=$work "$sample_writer" "$work/project" >/dev/null 2>"$work/sample.log" \
  || { echo "Writing the sample project failed" >&2; cat "$work/sample.log" >&2; exit 1; }
mkdir -p "$out_dir"

# One run of the editor with a fresh home, so no setting of the person running this leaks in.
shoot() {
  local scheme=$1 palette=$2 home=$work/home-$1
  mkdir -p "$home/.config/qt6ct" "$home/.runtime"
  chmod 700 "$home/.runtime"
  {
    echo "[Appearance]"
    echo "custom_palette=$palette"
    echo "color_scheme_path=/usr/share/qt6ct/colors/darker.conf"
    echo "style=Fusion"
    echo "standard_dialogs=default"
  } >"$home/.config/qt6ct/qt6ct.conf"

  env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/.runtime" \
    QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=qt6ct TOV_LOG_FILE= \
    "$program" --gui "$work/project/sample.okr" >"$work/ostrel-$scheme.log" 2>&1 &
  app_pid=$!

  local window=
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^sample\.okr' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    echo "The editor window did not appear ($scheme)" >&2
    cat "$work/ostrel-$scheme.log" >&2
    exit 1
  fi

  # Give the first event-loop turns time to settle (exporter set-up, first layout), then fit the
  # sprite into the view as a user would with Ctrl+0.
  sleep 1.5
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers ctrl+0
  sleep 0.7
  import -window "$window" "$out_dir/main-window-$scheme.png"
  echo "Wrote $out_dir/main-window-$scheme.png"

  # Ctrl+Q quits like File > Exit; the project is unchanged, so nothing asks to save.
  xdotool key --clearmodifiers ctrl+q
  for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=
}

shoot light false
shoot dark true
