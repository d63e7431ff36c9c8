#!/bin/sh
# The desktop program under a real X server (Xvfb): it opens the sample schedule, analyses it, renders its window
# to a PNG and exits 0; the picture must have the size of the window and real content (many colours).
# usage: window_screenshot_xvfb.sh CORVALITH SAMPLE.xer
set -eu
program=$1
sample=$2
# In sanitizer builds, leak reports stay on for our code but not for libraries that keep memory until exit.
LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export LSAN_OPTIONS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" "$program" "$sample" --screenshot "$work/window.png"
size=$(identify -format '%wx%h' "$work/window.png")
colours=$(identify -format '%k' "$work/window.png")
echo "window.png: $size, $colours colours"
[ "$size" = "1400x900" ] || { echo "unexpected window size $size" >&2; exit 1; }
[ "$colours" -gt 200 ] || { echo "the window looks empty ($colours colours)" >&2; exit 1; }
