#include "platform/fittedlabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

// The height of `lines` lines as they are drawn: a line of Japanese is drawn with a fallback
// font that can be taller than the label's own, so the height is that of a laid-out line
// holding both kinds of text.
int linesHeight(const QFont &font, int lines)
{
    QTextLayout layout(u"Ag漢ｶ"_s, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const QFontMetrics metrics(font);
    return qMax(qCeil(line.height() * lines), metrics.height() + (lines - 1) * metrics.lineSpacing());
}

QString withoutTrailingBlanks(QString line)
{
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line;
}

} // namespace

FittedLabel::FittedLabel(int lines, QWidget *parent)
    : QLabel(parent), m_lines(qMax(lines, 1))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);   // the lines are broken here, for the width the label has
    if (m_lines > 1)
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void FittedLabel::setFullText(const QString &text, const QStringList &shorter, qsizetype keepEnd)
{
    if (text == m_text && shorter == m_shorter && keepEnd == m_keepEnd)
        return;
    m_text = text;
    m_shorter = shorter;
    m_keepEnd = keepEnd;
    setToolTip(text);
    updateGeometry();
    fit();
}

int FittedLabel::indentation() const
{
    // As QLabel indents its text: by its indent, or half an "x" when it has a frame and no
    // indent of its own.
    if (indent() >= 0)
        return indent();
    return frameWidth() > 0 ? fontMetrics().horizontalAdvance(u'x') / 2 : 0;
}

int FittedLabel::textWidth() const
{
    // Inside the frame, the margin on both sides and the indent on one.
    return contentsRect().width() - 2 * margin() - indentation();
}

QSize FittedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    int width = 0;
    for (const QString &line : m_text.split(u'\n'))
        width = qMax(width, metrics.horizontalAdvance(line));
    const QMargins frame = contentsMargins();
    return QSize(width + 2 * margin() + indentation() + frame.left() + frame.right(),
                 linesHeight(font(), m_lines) + 2 * margin() + frame.top() + frame.bottom());
}

QSize FittedLabel::minimumSizeHint() const
{
    return sizeHint();
}

QString FittedLabel::fitted() const
{
    const int width = textWidth();
    if (width <= 0 || m_text.isEmpty())
        return m_text;
    const QFontMetrics metrics = fontMetrics();

    if (m_lines == 1) {
        if (metrics.horizontalAdvance(m_text) <= width)
            return m_text;
        for (const QString &form : m_shorter) {
            if (metrics.horizontalAdvance(form) <= width)
                return form;
        }
        const QString &last = m_shorter.isEmpty() ? m_text : m_shorter.constLast();
        const QString end = last.right(qBound(qsizetype(0), m_keepEnd, last.size()));
        const int endWidth = metrics.horizontalAdvance(end);
        if (endWidth > width)
            return metrics.elidedText(end, Qt::ElideLeft, width);
        // The front as far as it goes, "…" for the rest of it, then the end.
        const QString front = metrics.elidedText(last.left(last.size() - end.size()), Qt::ElideRight, width - endWidth);
        return front + end;
    }

    QString text = m_text;
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList shown;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (shown.size() == m_lines - 1) {
            // The last line the label has: what remains, cut with "…" when it is longer.
            shown << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        shown << withoutTrailingBlanks(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    for (QString &line : shown)
        line.remove(QChar::LineSeparator);
    return shown.join(u'\n');
}

void FittedLabel::fit()
{
    const QString shown = fitted();
    if (shown != text())
        setText(shown);
}

void FittedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void FittedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        fit();
    }
}

} // namespace Platform
