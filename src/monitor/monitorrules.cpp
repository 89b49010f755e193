/*
 * Turns a key press into the characters it sends on the line, and works out the chat list after a
 * line is sent; neither touches a window.
 */
#include "monitor/monitorrules.h"

QString typedCharacters(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    // Checked before the key switch, so even Alt+Enter or Alt+Backspace types nothing.
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
        return QString();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QString(QChar(u'\r'));
    case Qt::Key_Backspace:
        return QString(QChar(8));
    case Qt::Key_Tab:
        return QString(QChar(9));
    case Qt::Key_Escape:
        return QString(QChar(27));
    case Qt::Key_Delete:
        return QString();
    default:
        break;
    }
    if (modifiers & Qt::ControlModifier) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return QString(QChar(key - Qt::Key_A + 1));
        switch (key) {
        case Qt::Key_BracketLeft: return QString(QChar(27));
        case Qt::Key_Backslash: return QString(QChar(28));
        case Qt::Key_BracketRight: return QString(QChar(29));
        case Qt::Key_AsciiCircum: return QString(QChar(30));
        case Qt::Key_Underscore: return QString(QChar(31));
        default: return QString();
        }
    }
    // With key compression one event may carry several characters; DEL and other codes that
    // no key types as text are dropped.
    QString typed;
    for (const QChar c : text) {
        if (c.isPrint() || c == u'\t')
            typed += c;
    }
    return typed;
}

QStringList chatHistoryWith(const QStringList &history, const QString &line)
{
    // A repeated line keeps its place in the list; it is not moved to the top.
    if (history.contains(line, Qt::CaseSensitive))
        return history;
    QStringList next = history;
    next.prepend(line);
    // Five lines plus a new one make six, so the oldest, which is last, drops off.
    while (next.size() > ChatHistoryMax)
        next.removeLast();
    return next;
}
