#include "platform/statusbar.h"

#include "platform/desktop.h"
#include "platform/platformerror.h"

#include <QLabel>

namespace Platform {

StatusBar::StatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    // A status bar starts with one panel, sized to its text.
    addPanel(false);
}

void StatusBar::addPanel(bool spring)
{
    auto *panel = new QLabel(this);
    panel->setTextFormat(Qt::PlainText);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setMargin(1);
    panel->setIndent(2);
    if (spring) {
        // The spring never widens the window: a long text is cut at the panel's edge.
        panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    } else {
        // A panel sized to its text is still an inch wide when its text is short or empty.
        panel->setMinimumWidth(pixels(1440));
    }
    addWidget(panel, spring ? 1 : 0);
    m_panels.append(panel);
}

QString StatusBar::Panels(int index) const
{
    if (index < 1 || index > panelCount())
        throw Error(errInvalidValue, QString::fromUtf8("ステータスバーのパネル %1 はありません。").arg(index));
    return m_panels.at(index - 1)->text();
}

void StatusBar::setPanelText(int index, const QString &text)
{
    if (index < 1 || index > panelCount())
        throw Error(errInvalidValue, QString::fromUtf8("ステータスバーのパネル %1 はありません。").arg(index));
    QLabel *panel = m_panels.at(index - 1);
    panel->setText(text);
    // A panel can be narrower than its text (the settings summary in a small window): the
    // whole text stays readable under the mouse.
    panel->setToolTip(text);
}

} // namespace Platform
