#!/bin/sh
# The line between the two libraries, checked on the sources (CTest runs it as "layers").
#
#   check-layers.sh SRC_DIR BASE_LIST QTGUI_DIR QTWIDGETS_DIR
#
# BASE_LIST names the base library's files, one path a line relative to SRC_DIR (the build
# writes it from the base source list in src/CMakeLists.txt). Every base file must:
#   - include no Qt Gui or Widgets header: neither <QtGui/...>, <QtWidgets/...> (nor the other
#     Gui-based modules) nor a bare <QX> that is a header of QTGUI_DIR or QTWIDGETS_DIR;
#   - include, with quotes, only files of the base list.
# Qt Core's include path holds the Qt root, so a compiler alone would accept both.
# Prints each offending line and exits 1; exits 0 when the base is clean.

set -u
if [ $# -ne 4 ]; then
    echo "usage: $0 SRC_DIR BASE_LIST QTGUI_DIR QTWIDGETS_DIR" >&2
    exit 2
fi
src=$1 list=$2 gui=$3 widgets=$4
for d in "$src" "$gui" "$widgets"; do
    [ -d "$d" ] || { echo "$0: no folder $d" >&2; exit 2; }
done
[ -f "$list" ] || { echo "$0: no list $list" >&2; exit 2; }

status=0
fail() {
    echo "$1: $2" >&2
    status=1
}

while IFS= read -r file; do
    case $file in
        *.h|*.cpp) ;;
        *) continue ;;
    esac
    [ -f "$src/$file" ] || { fail "$file" "listed in the base but missing"; continue; }
    # Every include line: "<name>" or "\"name\"".
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\([<"][^>"]*[>"]\).*/\1/p' "$src/$file" |
    while IFS= read -r inc; do
        name=${inc#?}
        name=${name%?}
        case $inc in
            \<*)
                case $name in
                    QtGui/*|QtWidgets/*|QtOpenGL*|QtPrintSupport/*|QtSvg*|QtQuick*|QtQml*)
                        echo "$file: #include $inc (Qt Gui or Widgets)" ;;
                    */*) ;;
                    *)
                        if [ -f "$gui/$name" ] || [ -f "$widgets/$name" ]; then
                            echo "$file: #include $inc (Qt Gui or Widgets)"
                        fi ;;
                esac ;;
            \"*)
                if ! grep -qxF "$name" "$list"; then
                    echo "$file: #include $inc (not a base file)"
                fi ;;
        esac
    done
done < "$list" > "${TMPDIR:-/tmp}/check-layers.$$"

if [ -s "${TMPDIR:-/tmp}/check-layers.$$" ]; then
    cat "${TMPDIR:-/tmp}/check-layers.$$" >&2
    status=1
fi
rm -f "${TMPDIR:-/tmp}/check-layers.$$"
[ $status -eq 0 ] && echo "layers: $(grep -c . "$list") base files include nothing above the base"
exit $status
