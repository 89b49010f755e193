/*
 * Finds the text control that the edit commands act on for a given widget. It then forwards
 * length, selection and replacement to whichever of its two pointers is set. of() sets at most
 * one: a RichTextBox comes first, then a ComboBox itself, then the ComboBox whose own line edit
 * the widget is. Each accessor tries m_text before m_combo. With neither set, it answers 0 or an
 * empty string, or does nothing.
 */
#include "platform/focusedtext.h"

#include "platform/combobox.h"
#include "platform/richtextbox.h"

#include <QApplication>
#include <QLineEdit>

namespace Platform {

FocusedText FocusedText::current()
{
    return of(QApplication::focusWidget());
}

FocusedText FocusedText::of(QWidget *widget)
{
    FocusedText focused;
    if (!widget)
        return focused;
    if ((focused.m_text = qobject_cast<RichTextBox *>(widget)))
        return focused;
    focused.m_combo = qobject_cast<ComboBox *>(widget);
    // The combo box's edit field has the focus; its combo box holds the properties.
    if (!focused.m_combo && widget->parentWidget()) {
        auto *combo = qobject_cast<ComboBox *>(widget->parentWidget());
        // Only the combo's own edit field counts; any other child of a ComboBox is no text
        // control.
        if (combo && static_cast<QWidget *>(combo->lineEdit()) == widget)
            focused.m_combo = combo;
    }
    return focused;
}

qsizetype FocusedText::Length() const
{
    if (m_text)
        return m_text->Length();
    if (m_combo)
        return m_combo->Text().size();
    return 0;
}

qsizetype FocusedText::SelLength() const
{
    if (m_text)
        return m_text->SelLength();
    if (m_combo)
        return m_combo->SelLength();
    return 0;
}

QString FocusedText::SelText() const
{
    if (m_text)
        return m_text->SelText();
    if (m_combo)
        return m_combo->SelText();
    return QString();
}

void FocusedText::select(qsizetype start, qsizetype length)
{
    if (m_text) {
        m_text->setSelStart(start);
        m_text->setSelLength(length);
    } else if (m_combo) {
        m_combo->setSelStart(start);
        m_combo->setSelLength(length);
    }
}

void FocusedText::setSelText(const QString &text)
{
    if (m_text)
        m_text->setSelText(text);
    else if (m_combo)
        m_combo->setSelText(text);
}

} // namespace Platform
