#include "platform/statusbar.h"

#include "platform/desktop.h"
#include "platform/fittedlabel.h"
#include "platform/platformerror.h"

using namespace Qt::StringLiterals;

namespace Platform {

StatusBar::StatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    // A status bar starts with one panel, sized to its text.
    addPanel(false);
}

void StatusBar::addPanel(bool spring)
{
    auto *label = new FittedLabel(1, this);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMargin(1);
    label->setIndent(2);
    if (spring) {
        // The spring never widens the window: a long text is shown shortened.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    } else {
        // A panel sized to its text is still an inch wide when its text is short or empty.
        label->setMinimumWidth(pixels(1440));
    }
    addWidget(label, spring ? 1 : 0);
    m_panels.append(label);
}

FittedLabel *StatusBar::panel(int index) const
{
    if (index < 1 || index > panelCount())
        throw Error(errInvalidValue, u"ステータスバーのパネル %1 はありません。"_s.arg(index));
    return m_panels.at(index - 1);
}

QString StatusBar::Panels(int index) const
{
    return panel(index)->fullText();
}

void StatusBar::setPanelText(int index, const QString &text, const QStringList &shorter, qsizetype keepEnd)
{
    panel(index)->setFullText(text, shorter, keepEnd);
}

} // namespace Platform
