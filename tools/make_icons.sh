#!/bin/sh
# Renders the program's icon, packaging/icons/io.github.pelkora.PelKora.svg, to the PNG sizes
# the desktop's icon theme uses (packaging/icons/<size>/io.github.pelkora.PelKora.png). The
# PNGs are kept in the repository, so the build needs no image tool; run this after changing
# the SVG. Needs rsvg-convert (Debian: librsvg2-bin).
#   tools/make_icons.sh
set -eu
dir=$(dirname "$0")/../packaging/icons
id=io.github.pelkora.PelKora
for size in 16 32 48 64 128 256; do
  mkdir -p "$dir/$size"
  rsvg-convert -w "$size" -h "$size" -o "$dir/$size/$id.png" "$dir/$id.svg"
  echo "wrote $dir/$size/$id.png"
done
