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
