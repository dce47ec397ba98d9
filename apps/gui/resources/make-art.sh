#!/usr/bin/env bash
# Renders the window's pictures and the application icon from their SVG sources into the PNG files
# kept beside them (run again after editing an SVG). Needs rsvg-convert (apt-get install librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
    mkdir -p "icons/${size}x${size}"
    rsvg-convert -w "$size" -h "$size" quillet.svg -o "icons/${size}x${size}/quillet.png"
done
rsvg-convert banner.svg -o banner.png
rsvg-convert -z 2 banner.svg -o banner@2x.png
rsvg-convert -w 16 -h 16 help.svg -o help.png
rsvg-convert -w 32 -h 32 help.svg -o help@2x.png
