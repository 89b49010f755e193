#pragma once
// Small helpers shared by the tests of the user interface.
//
//   commitText(w, text)   enters `text` into `w` as an input method does: first as preedit,
//                         then committed.
//   focusWindowControl(window, control)
//                         activates `window` as a window manager would and gives `control`
//                         the focus, waiting for both; false (with a warning) when either
//                         does not happen.
//   colorAt(box, pos)     the colour of the character at CR LF position `pos` (0-based) of a
//                         rich text box, as 32-bit red + 256 * green + 65536 * blue.
//   turnWheel(w, notches) turns the mouse wheel over the middle of `w` by whole notches of
//                         120: positive towards the user (the view moves towards the end).
//   firstShown(box)       the CR LF position of the first character in a rich text box's view.

#include "testhelpers.h"

#include <QString>
#include <cstdint>

class QWidget;
namespace Platform {
class RichTextBox;
}

void commitText(QWidget *target, const QString &text);
bool focusWindowControl(QWidget *window, QWidget *control);
int32_t colorAt(const Platform::RichTextBox &box, qsizetype pos);
void turnWheel(QWidget *target, int notches);
qsizetype firstShown(const Platform::RichTextBox &box);
