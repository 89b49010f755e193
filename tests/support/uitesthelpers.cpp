#include "uitesthelpers.h"

#include "platform/desktop.h"
#include "platform/richtextbox.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <QInputMethodEvent>
#include <QTextCursor>

void commitText(QWidget *target, const QString &text)
{
    QInputMethodEvent preedit(text, {});
    QCoreApplication::sendEvent(target, &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(target, &commit);
}

int32_t colorAt(const Platform::RichTextBox &box, qsizetype pos)
{
    QTextCursor c(box.document());
    c.setPosition(box.toDocPos(pos) + 1);
    return Platform::colorToValue(c.charFormat().foreground().color());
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
