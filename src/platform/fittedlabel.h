#pragma once
// A label that keeps to the room its layout gives it, never asking for more as its text
// changes. The whole text stays the tool tip and what fullText() gives back; text() is what is
// shown.
//
//   FittedLabel(lines)     shows at most `lines` lines. More than one: the text wraps at word
//                          boundaries (within a word longer than a line, anywhere) and the
//                          last line ends in "…" when the text needs more. The label is always
//                          as high as `lines` lines, so a text that changes (a device's
//                          description following a number being typed) moves nothing.
//   setFullText(text, shorter, keepEnd)   the text, and shorter forms of it to show, best
//                          first, when the text does not fit on one line (a path shortened in
//                          its middle); the first that fits is shown. When none fits, the last
//                          one (or the text) is cut with "…" before its last `keepEnd`
//                          characters, which stay in view (a file's name), and at its end when
//                          `keepEnd` is 0. Shorter forms and keepEnd apply to one-line labels.
//
// Size hints are those of the whole text on one line (height: `lines` lines), so a label in a
// layout that sizes it to its text shows it whole; a label whose width policy is Ignored takes
// the width it is given and fits its text into it.

#include <QLabel>
#include <QStringList>

namespace Platform {

class FittedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit FittedLabel(int lines = 1, QWidget *parent = nullptr);

    void setFullText(const QString &text, const QStringList &shorter = {}, qsizetype keepEnd = 0);
    QString fullText() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int indentation() const;
    int textWidth() const;
    QString fitted() const;
    void fit();

    int m_lines;
    QString m_text;
    QStringList m_shorter;
    qsizetype m_keepEnd = 0;
};

} // namespace Platform
