#!/bin/sh
# Installs the build into a temporary prefix with `cmake --install` and checks what is there:
# the two programs, the desktop entry, icons, AppStream metadata, the MIME type and the
# manual pages; then runs the installed programs' --version, --help and --list-ports with no
# display at all, as from a text console.
#   tools/check-install.sh CMAKE BUILD_DIR VERSION
set -eu
cmake=$1
build=$2
version=$3
id=io.github.pelkora.PelKora

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }

p=$tmp/prefix
for f in bin/pel-kora bin/pel-kora-device \
         share/applications/$id.desktop share/metainfo/$id.metainfo.xml share/mime/packages/$id.xml \
         share/icons/hicolor/16x16/apps/$id.png share/icons/hicolor/32x32/apps/$id.png \
         share/icons/hicolor/48x48/apps/$id.png share/icons/hicolor/64x64/apps/$id.png \
         share/icons/hicolor/128x128/apps/$id.png share/icons/hicolor/256x256/apps/$id.png \
         share/icons/hicolor/scalable/apps/$id.svg share/doc/pel-kora/copyright; do
  [ -f "$p/$f" ] || fail "not installed: $f"
done
ls "$p"/share/man/man1/pel-kora.1* >/dev/null 2>&1 || fail "not installed: the manual page pel-kora.1"
ls "$p"/share/man/man1/pel-kora-device.1* >/dev/null 2>&1 || fail "not installed: the manual page pel-kora-device.1"
[ -x "$p/bin/pel-kora" ] && [ -x "$p/bin/pel-kora-device" ] || fail "the programs are not executable"
grep -q '^Exec=pel-kora %f$' "$p/share/applications/$id.desktop" || fail "the desktop entry does not open files with pel-kora"
grep -q '^MimeType=application/x-pel-kora-settings;$' "$p/share/applications/$id.desktop" || fail "the desktop entry does not handle .pkf"
grep -q 'pattern="\*\.pkf"' "$p/share/mime/packages/$id.xml" || fail "the MIME type does not match *.pkf"

# No display of any kind: an X11 platform plugin with nothing to connect to would abort a
# program that needed one.
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$tmp/data" "$@"
}

out=$(run "$p/bin/pel-kora" --version) || fail "pel-kora --version failed"
[ "$out" = "pel-kora $version" ] || fail "pel-kora --version printed \"$out\""
out=$(run "$p/bin/pel-kora" --help) || fail "pel-kora --help failed"
echo "$out" | head -n 1 | grep -q '^Usage: pel-kora \[SETTINGS\.pkf\]' || fail "pel-kora --help printed: $out"
for option in --version --list-ports SETTINGS.pkf; do
  echo "$out" | grep -q -- "$option" || fail "pel-kora --help does not mention $option"
done

mkdir -p "$tmp/data/Pel-Kora/ports"
ln -s "$tmp/device-that-is-not-there" "$tmp/data/Pel-Kora/ports/COM7"
out=$(run "$p/bin/pel-kora" --list-ports) || fail "pel-kora --list-ports failed"
echo "$out" | grep -q 'COM7' || fail "pel-kora --list-ports does not list the link COM7: $out"

status=0
run "$p/bin/pel-kora" --no-such-option >"$tmp/out" 2>"$tmp/err" || status=$?
[ "$status" -eq 2 ] || fail "an unknown option exits with $status, not 2"
grep -q 'no-such-option' "$tmp/err" || fail "an unknown option is not named on standard error"
[ ! -s "$tmp/out" ] || fail "an unknown option printed on standard output"

out=$(run "$p/bin/pel-kora-device" --version) || fail "pel-kora-device --version failed"
[ "$out" = "pel-kora-device $version" ] || fail "pel-kora-device --version printed \"$out\""
out=$(run "$p/bin/pel-kora-device" --help) || fail "pel-kora-device --help failed"
echo "$out" | head -n 1 | grep -q '^Usage: pel-kora-device' || fail "pel-kora-device --help printed: $out"
echo "check-install: ok"
