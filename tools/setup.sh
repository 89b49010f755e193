#!/bin/sh
# Installs the Debian packages Pel-Kora needs to build, run and test, skipping those already
# installed. Runs apt-get as root (through sudo when started by another user).
set -e
# qt6-translations-l10n: Qt's own dialogs in Japanese (the program loads qtbase_ja at start-up).
packages="cmake ninja-build g++ qt6-base-dev qt6-serialport-dev qt6-translations-l10n libgl-dev fonts-noto-cjk"
# --with-screenshots: what the screenshot scripts use; --with-packaging: what checks the
# Debian package and its desktop files (CI).
for option in "$@"; do
  case "$option" in
    --with-screenshots) packages="$packages xvfb xdotool imagemagick" ;;
    --with-packaging) packages="$packages dpkg-dev file desktop-file-utils appstream lintian" ;;
    *) echo "setup.sh: unknown option $option" >&2; exit 2 ;;
  esac
done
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
