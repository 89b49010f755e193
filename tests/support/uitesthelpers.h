#pragma once
// Small helpers shared by the tests of the user interface.
//
//   commitText(w, text)   enters `text` into `w` as an input method does: first as preedit,
//                         then committed.
//   focusWindowControl(window, control)
//                         activates `window` as a window manager would and gives `control`
//                         the focus, waiting for both; false (with a warning) when either
//                         does not happen.
//   chooseByKeys(from, menu, item)
//                         opens the menu bar's `menu` by Alt and its access key, pressed on
//                         `from`, and chooses the item whose access key is `item`; then waits
//                         for the menu to close and hands the activation back to `from`'s
//                         window, as a window manager does. False (with a warning) when a step
//                         does not happen.
//   colorAt(box, pos)     the colour of the character at CR LF position `pos` (0-based) of a
//                         rich text box, as 32-bit red + 256 * green + 65536 * blue.
//   turnWheel(w, notches) turns the mouse wheel over the middle of `w` by whole notches of
//                         120: positive towards the user (the view moves towards the end).
//   firstShown(box)       the CR LF position of the first character in a rich text box's view.

#include "testhelpers.h"

#include <QString>
#include <Qt>
#include <cstdint>

class QAction;
class QWidget;
namespace Platform {
class RichTextBox;
}

void commitText(QWidget *target, const QString &text);
bool focusWindowControl(QWidget *window, QWidget *control);
bool chooseByKeys(QWidget *from, QAction *menu, Qt::Key item);
int32_t colorAt(const Platform::RichTextBox &box, qsizetype pos);
void turnWheel(QWidget *target, int notches);
qsizetype firstShown(const Platform::RichTextBox &box);
