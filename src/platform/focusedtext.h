#pragma once
// The text control the edit commands act on and the Edit menu is enabled for: the monitor's
// RichTextBox, or a ComboBox (its edit field has the focus; the combo box holds the text and
// the selection). Any other widget, and no widget, is no text control: it has no text and no
// selection, and select and setSelText do nothing. Length and the selection are in the
// control's own units (a RichTextBox counts a line break as two).

#include <QString>

class QWidget;

namespace Platform {

class ComboBox;
class RichTextBox;

class FocusedText
{
public:
    // The control that has the input focus.
    static FocusedText current();
    // The text control `widget` is (or whose edit field it is), if any.
    static FocusedText of(QWidget *widget);

    bool isControl() const { return m_text || m_combo; }
    qsizetype Length() const;
    qsizetype SelLength() const;
    QString SelText() const;
    void select(qsizetype start, qsizetype length);
    void setSelText(const QString &text);

private:
    RichTextBox *m_text = nullptr;
    ComboBox *m_combo = nullptr;
};

} // namespace Platform
