#!/bin/sh
# Draws the program's logo, src/resources/logo.png (192 x 46, transparent background): a badge
# with a 9-pin D-sub connector and a square wave, the wordmark "Pel-Kora" and the line
# "RS-232C Terminal". The badge is the left 46 x 46 pixels, which the main window uses as its
# icon. Needs ImageMagick and the DejaVu fonts.
#   tools/make_logo.sh [OUT.png]
set -eu
out=${1:-$(dirname "$0")/../src/resources/logo.png}
navy='#1f3a68'
red='#8c1c1c'
grey='#505050'
bold=DejaVu-Sans-Bold
plain=DejaVu-Sans

# Width of "Pel-" in the wordmark's font, so "Kora" follows it in its own colour.
pel_width=$(convert -background none -font "$bold" -pointsize 26 label:'Pel-' -format '%w' info:)
kora_x=$((53 + pel_width - 2))
# The rule under the wordmark ends where the wordmark does.
mark_width=$(convert -background none -font "$bold" -pointsize 26 label:'Pel-Kora' -format '%w' info:)
rule_end=$((53 + mark_width))

convert -size 192x46 xc:none \
  -fill "$navy" -stroke none -draw 'roundrectangle 0,0 45,45 9,9' \
  -fill white -stroke white -strokewidth 3 -draw 'polygon 8,12 37,12 33,27 12,27' \
  -fill "$navy" -stroke none \
  -draw 'circle 12.5,16.5 12.5,18.1' -draw 'circle 17.5,16.5 17.5,18.1' \
  -draw 'circle 22.5,16.5 22.5,18.1' -draw 'circle 27.5,16.5 27.5,18.1' \
  -draw 'circle 32.5,16.5 32.5,18.1' \
  -draw 'circle 15,22.5 15,24.1' -draw 'circle 20,22.5 20,24.1' \
  -draw 'circle 25,22.5 25,24.1' -draw 'circle 30,22.5 30,24.1' \
  -fill none -stroke white -strokewidth 2 \
  -draw 'polyline 6,38 10,38 10,33 15,33 15,38 20,38 20,33 25,33 25,38 30,38 30,33 35,33 35,38 39,38' \
  -stroke none -font "$bold" -pointsize 26 \
  -fill "$navy" -annotate +53+26 'Pel-' \
  -fill "$red" -annotate +"$kora_x"+26 'Kora' \
  -fill "$red" -draw "rectangle 54,31 $rule_end,32" \
  -font "$plain" -pointsize 10 -fill "$grey" -annotate +54+44 'RS-232C Terminal' \
  -strip "PNG32:$out"
echo "wrote $out"
