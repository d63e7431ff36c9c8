#!/bin/sh
# Draws the application icon, assets/icon-256.png: a dark rounded square with a 270-degree score arc and a tick.
# usage: tools/draw_icon.sh [OUT]   (needs ImageMagick's convert and awk)
set -eu
out="${1:-$(dirname "$0")/../assets/icon-256.png}"

# Points of a circular arc around (128,128), radius 78, from `start` degrees clockwise over `span` degrees
# (angles counter-clockwise from three o'clock, as on the score dial).
arc() {
    awk -v start="$1" -v span="$2" 'BEGIN {
        pi = atan2(0, -1); steps = 90
        for (i = 0; i <= steps; i++) {
            a = (start - span * i / steps) * pi / 180
            printf "%.2f,%.2f ", 128 + 78 * cos(a), 128 - 78 * sin(a)
        }
    }'
}

convert -size 256x256 xc:none \
    -fill '#252b35' -stroke '#323942' -strokewidth 4 -draw 'roundrectangle 10,10 245,245 52,52' \
    -fill none -stroke '#323942' -strokewidth 24 \
    -draw "stroke-linecap round stroke-linejoin round polyline $(arc 225 270)" \
    -stroke '#4a9eff' \
    -draw "stroke-linecap round stroke-linejoin round polyline $(arc 225 200)" \
    -stroke '#2ecc71' -strokewidth 20 \
    -draw "stroke-linecap round stroke-linejoin round polyline 96,130 120,154 164,108" \
    -define png:exclude-chunks=date,time -strip "PNG32:$out"
