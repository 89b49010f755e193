#pragma once
// The chat input box: an editable combo box with a drop-down list.
//
//   Text / setText         the edit field's text.
//   List(i), ListCount()   the entries of the list.
//   AddItem(text, index)   inserts an entry at `index` (at the end when index < 0).
//   RemoveItem(index)      removes an entry.
//   setForeColor/setBackColor   colours (32-bit, red low) of the box and its edit field.
//   SelStart/SelLength/SelText   the edit field's selection, for the edit commands.
//
// Enter never adds the text to the list by itself: the program records its lines itself.
// The edit field keeps its selection while a menu, the menu bar (Alt) or the window system
// borrows the focus (see isFocusReturn), so the edit commands find it when they run.

#include <QComboBox>
#include <cstdint>

namespace Platform {

class ComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent = nullptr);

    QString Text() const;
    void setText(const QString &text);
    QString List(int index) const;
    int ListCount() const;
    void AddItem(const QString &text, int index = -1);
    void RemoveItem(int index);

    qsizetype SelStart() const;
    void setSelStart(qsizetype pos);
    qsizetype SelLength() const;
    void setSelLength(qsizetype length);
    QString SelText() const;
    void setSelText(const QString &text);

    void setForeColor(int32_t color);
    void setBackColor(int32_t color);

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

} // namespace Platform
