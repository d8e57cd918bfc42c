#!/usr/bin/env bash
# Draws the program's logo, gui/resources/vantoria-logo.png: the name in the volume curve's cyan on
# black over a flow trace in its green, 109 x 40 pixels like the place the windows keep for it.
# Needs ImageMagick and fonts-liberation2; the PNG is committed, so only a new design runs this.
set -euo pipefail
out="$(dirname "$0")/../gui/resources/vantoria-logo.png"
convert -size 109x40 xc:black \
  -font Liberation-Sans-Bold -pointsize 22 -fill '#00FFFF' -gravity north -annotate +0+1 'Vantoria' \
  -gravity northwest -fill none -stroke '#00FF00' -strokewidth 1.5 \
  -draw 'path "M 4,36 L 20,36 L 22,29 L 40,29 L 42,36 L 45,39 Q 52,36 62,36 L 66,36 L 68,29 L 86,29 L 88,36 L 91,39 Q 98,36 105,36"' \
  -define png:exclude-chunks=date,time -strip PNG24:"$out"
echo "$out"
