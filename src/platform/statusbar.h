#pragma once
// The status bar with numbered panels (1-based, as the program counts them).
//
//   addPanel(spring)       adds a panel at least an inch wide that sizes to its text, or with
//                          `spring` one that takes the remaining width and never widens the
//                          window (the main window makes panel 2 the spring). The bar starts
//                          with panel 1.
//   setPanelText(i, text, shorter, keepEnd)   a panel's text, with shorter forms of it to
//                          show, best first, when the panel is too narrow for it; a text that
//                          still does not fit is cut with "…", before its last `keepEnd`
//                          characters when that is not 0 (see FittedLabel). The whole text is
//                          the panel's tool tip.
//   Panels(i)              the panel's whole text as it was set, however it is shown.
//   A number outside 1 to panelCount() throws errInvalidValue.

#include <QList>
#include <QStatusBar>
#include <QStringList>

namespace Platform {

class FittedLabel;

class StatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit StatusBar(QWidget *parent = nullptr);

    int panelCount() const { return int(m_panels.size()); }
    void addPanel(bool spring = false);
    QString Panels(int index) const;
    void setPanelText(int index, const QString &text, const QStringList &shorter = {}, qsizetype keepEnd = 0);

private:
    FittedLabel *panel(int index) const;

    QList<FittedLabel *> m_panels;
};

} // namespace Platform
