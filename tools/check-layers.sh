#!/bin/sh
# The layers of the sources, checked on their include lines (CTest runs it as "layers").
#
#   check-layers.sh SRC_DIR BASE_LIST QTGUI_DIR QTWIDGETS_DIR
#
# 1. The line between the two libraries. BASE_LIST names the base library's files, one path a
#    line relative to SRC_DIR (the build writes it from the base source list in
#    src/CMakeLists.txt). Every base file must:
#      - include no Qt Gui or Widgets header: neither <QtGui/...>, <QtWidgets/...> (nor the
#        other Gui-based modules) nor a bare <QX> that is a header of QTGUI_DIR or QTWIDGETS_DIR;
#      - include, with quotes, only files of the base list.
#    Qt Core's include path holds the Qt root, so a compiler alone would accept both.
# 2. The floors of the folders, from the ground up: platform/, core/, the subsystems (every
#    other folder), app/; a file directly in SRC_DIR stands with app/. No file includes one of
#    a higher floor.
# 3. No two units include each other (a unit is a header and its source: monitor/monitorwindow
#    stands for monitorwindow.h and monitorwindow.cpp), apart from the pairs of the user
#    interface that the command model makes, listed in allowed_pairs below: a window and the
#    procedures it calls back. A listed pair that no longer includes each other fails too, so
#    the list stays the list of what is left.
# Prints each offending line and exits 1; exits 0 when all three hold.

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

# Units of the user interface that may include each other, one pair a line.
allowed_pairs='documents/documents monitor/monitorwindow
monitor/monitorwindow serial/menustate
monitor/monitorwindow settings/displaysettings
serial/menustate windows/mainwindow'

tmp=${TMPDIR:-/tmp}/check-layers.$$
trap 'rm -f "$tmp".*' EXIT

# Every include line: "<name>" or "\"name\"".
includes_of() {
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\([<"][^>"]*[>"]\).*/\1/p' "$1"
}

# 1. The base.
while IFS= read -r file; do
    case $file in
        *.h|*.cpp) ;;
        *) continue ;;
    esac
    [ -f "$src/$file" ] || { echo "$file: listed in the base but missing"; continue; }
    includes_of "$src/$file" |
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
done < "$list" > "$tmp.base"

# Every quoted include of every source, as "includer included", paths relative to SRC_DIR.
(cd "$src" && find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||' | sort) |
while IFS= read -r file; do
    includes_of "$src/$file" | sed -n 's/^"\(.*\)"$/\1/p' |
    while IFS= read -r name; do
        # Only the project's own files: the includes that name a file under SRC_DIR.
        [ -f "$src/$name" ] && echo "$file $name"
    done
done > "$tmp.edges"

# 2. The floors.
awk '
function floor(path,    top) {
    if (index(path, "/") == 0)
        return 4
    top = substr(path, 1, index(path, "/") - 1)
    if (top == "platform") return 1
    if (top == "core") return 2
    if (top == "app") return 4
    return 3
}
floor($1) < floor($2) { print $1 ": #include \"" $2 "\" (a higher floor)" }
' "$tmp.edges" > "$tmp.upward"

# 3. Units that include each other.
printf '%s\n' "$allowed_pairs" > "$tmp.allowed"
awk '
function unit(path) { sub(/\.(h|cpp)$/, "", path); return path }
FNR == NR { allowed[$1 " " $2] = 1; next }
{
    a = unit($1); b = unit($2)
    if (a != b) uses[a " " b] = 1
}
END {
    for (pair in uses) {
        split(pair, u, " ")
        if (u[1] < u[2] && ((u[2] " " u[1]) in uses) && !((u[1] " " u[2]) in allowed))
            print u[1] " and " u[2] ": include each other"
    }
    # The list says which pairs are left: one that has gone goes from the list too.
    for (pair in allowed) {
        split(pair, u, " ")
        if (!((u[1] " " u[2]) in uses) || !((u[2] " " u[1]) in uses))
            print u[1] " and " u[2] ": listed as a pair that includes each other, but no longer does"
    }
}
' "$tmp.allowed" "$tmp.edges" | sort > "$tmp.pairs"

status=0
for part in base upward pairs; do
    if [ -s "$tmp.$part" ]; then
        cat "$tmp.$part" >&2
        status=1
    fi
done
if [ $status -eq 0 ]; then
    echo "layers: $(grep -c . "$list") base files include nothing above the base;" \
         "$(grep -c . "$tmp.edges") includes, none to a higher floor; no units include each other" \
         "but the $(grep -c . "$tmp.allowed") pairs of the user interface"
else
    echo "layers: $(grep -c . "$tmp.base") base, $(grep -c . "$tmp.upward") upward," \
         "$(grep -c . "$tmp.pairs") mutual" >&2
fi
exit $status
