#!/bin/sh
# Installs the Debian packages Pel-Kora needs to build, run and test, skipping those already
# installed. Runs apt-get as root (through sudo when started by another user).
set -e
packages="cmake ninja-build g++ qt6-base-dev qt6-serialport-dev libgl-dev fonts-noto-cjk"
[ "${1:-}" = "--with-screenshots" ] && packages="$packages xvfb xdotool imagemagick"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends $missing
