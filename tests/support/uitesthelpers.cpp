/*
 * Drives widgets as a user would in UI tests: input-method text, the mouse wheel, focus and
 * choosing a menu item by keys. It also reads a RichTextBox's colours and first visible character,
 * converting between its CR LF positions and the document's. The focus and menu helpers wait on
 * each step with qWaitFor and return false with a warning at the first step that does not happen.
 */
#include "uitesthelpers.h"

#include "platform/desktop.h"
#include "platform/richtextbox.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QMenu>
#include <QTextCursor>
#include <QWheelEvent>

void commitText(QWidget *target, const QString &text)
{
    // The text is sent as preedit first, then in a second event as a commit with no preedit, so
    // the widget sees the composition end.
    QInputMethodEvent preedit(text, {});
    QCoreApplication::sendEvent(target, &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(target, &commit);
}

int32_t colorAt(const Platform::RichTextBox &box, qsizetype pos)
{
    QTextCursor c(box.document());
    // A cursor's character format is that of the character before it, so the cursor goes one past
    // the character: if `pos` maps to document position d, the cursor at d + 1 reads the character
    // at d.
    c.setPosition(box.toDocPos(pos) + 1);
    return Platform::colorToValue(c.charFormat().foreground().color());
}

void turnWheel(QWidget *target, int notches)
{
    const QPointF at = QRectF(target->rect()).center();
    // One notch is an angle delta of -120, which Qt takes as turning towards the user; the pixel
    // delta is left empty, so only the angle counts.
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}

qsizetype firstShown(const Platform::RichTextBox &box)
{
    // The middle of the top row: its edge may count as the row above.
    return box.fromDocPos(box.cursorForPosition(QPoint(0, box.fontMetrics().lineSpacing() / 2)).position());
}

bool focusWindowControl(QWidget *window, QWidget *control)
{
    window->activateWindow();
    if (!QTest::qWaitFor([window] { return QGuiApplication::focusWindow() == window->windowHandle(); })) {
        qWarning("no focus window");
        return false;
    }
    control->setFocus();
    if (!QTest::qWaitFor([control] { return control->hasFocus(); })) {
        qWarning("no focus");
        return false;
    }
    return true;
}

bool chooseByKeys(QWidget *from, QAction *menu, Qt::Key item)
{
    QMenu *popup = menu->menu();
    // A text such as "ﾌｧｲﾙ(&F)" gives the key F; a text without '&' gives an empty sequence.
    const QKeySequence access = QKeySequence::mnemonic(menu->text());
    if (!popup || access.isEmpty()) {
        qWarning("not a menu with an access key");
        return false;
    }
    // The access key is pressed with Alt added, as a user opens a menu-bar menu.
    QTest::keyClick(from, access[0].key(), Qt::AltModifier);
    if (!QTest::qWaitFor([popup] { return popup->isVisible(); })) {
        qWarning("the menu did not open");
        return false;
    }
    // The item key goes to the open popup itself rather than to `from`.
    QTest::keyClick(popup, item);
    if (!QTest::qWaitFor([popup] { return !popup->isVisible(); })) {
        qWarning("the menu did not close");
        return false;
    }
    // The offscreen platform leaves a closed menu's window active; a window manager gives the
    // activation back to the main window.
    QWidget *window = from->window();
    window->activateWindow();
    if (!QTest::qWaitFor([window] { return QGuiApplication::focusWindow() == window->windowHandle(); })) {
        qWarning("no focus window");
        return false;
    }
    return true;
}
