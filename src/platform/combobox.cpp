#include "platform/combobox.h"

#include "platform/desktop.h"

#include <QFocusEvent>
#include <QLineEdit>

namespace Platform {

namespace {

// Gives the colour role to the box and then to its edit field.
void setRoleColor(QComboBox *box, QPalette::ColorRole role, int32_t color)
{
    for (QWidget *w : {static_cast<QWidget *>(box), static_cast<QWidget *>(box->lineEdit())}) {
        QPalette pal = w->palette();
        pal.setColor(role, colorFromValue(color));
        w->setPalette(pal);
    }
}

} // namespace

ComboBox::ComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(true);
    // The program keeps its own list of sent lines; Enter must not add to it.
    setInsertPolicy(QComboBox::NoInsert);
    // Completion would change what the operator typed before it is sent.
    setCompleter(nullptr);
    setDuplicatesEnabled(true);
}

QString ComboBox::Text() const
{
    return currentText();
}

void ComboBox::setText(const QString &text)
{
    // Only the edit field changes; the list and its current entry stay as they are.
    lineEdit()->setText(text);
}

QString ComboBox::List(int index) const
{
    return itemText(index);
}

int ComboBox::ListCount() const
{
    return count();
}

void ComboBox::AddItem(const QString &text, int index)
{
    // Inserting into the list may make Qt copy an entry into the edit field; the field keeps
    // what it held.
    const QString field = lineEdit()->text();
    insertItem(index < 0 ? count() : index, text);
    if (lineEdit()->text() != field)
        lineEdit()->setText(field);
}

void ComboBox::RemoveItem(int index)
{
    const QString field = lineEdit()->text();
    removeItem(index);
    if (lineEdit()->text() != field)
        lineEdit()->setText(field);
}

qsizetype ComboBox::SelStart() const
{
    const QLineEdit *edit = lineEdit();
    return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

void ComboBox::setSelStart(qsizetype pos)
{
    lineEdit()->setCursorPosition(int(qBound<qsizetype>(0, pos, lineEdit()->text().size())));
}

qsizetype ComboBox::SelLength() const
{
    return lineEdit()->selectedText().size();
}

void ComboBox::setSelLength(qsizetype length)
{
    QLineEdit *edit = lineEdit();
    const int start = int(SelStart());
    const int len = int(qBound<qsizetype>(0, length, edit->text().size() - start));
    edit->setSelection(start, len);
}

QString ComboBox::SelText() const
{
    return lineEdit()->selectedText();
}

void ComboBox::setSelText(const QString &text)
{
    lineEdit()->insert(text);
}

void ComboBox::focusOutEvent(QFocusEvent *event)
{
    // The edit field drops its selection on every focus-out but a pop-up's and the window's
    // deactivation. The menu bar taking the keys after Alt borrows the focus just as a pop-up
    // menu does, so the field is told it went to a pop-up.
    if (isFocusReturn(event->reason()) && event->reason() != Qt::PopupFocusReason) {
        QFocusEvent borrowed(QEvent::FocusOut, Qt::PopupFocusReason);
        QComboBox::focusOutEvent(&borrowed);
        return;
    }
    QComboBox::focusOutEvent(event);
}

void ComboBox::setForeColor(int32_t color)
{
    setRoleColor(this, QPalette::Text, color);
}

void ComboBox::setBackColor(int32_t color)
{
    setRoleColor(this, QPalette::Base, color);
}

} // namespace Platform
