#pragma once
// The status bar with numbered panels (1-based, as the program counts them).
//
//   addPanel()             adds a panel; panels 1 and 3 size to their text, panel 2 (the
//                          spring) takes the remaining width.
//   Panels(i) / setPanelText(i, text)   a panel's text.

#include <QList>
#include <QStatusBar>

class QLabel;

namespace Platform {

class StatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit StatusBar(QWidget *parent = nullptr);

    int panelCount() const { return int(m_panels.size()); }
    void addPanel(bool spring = false);
    QString Panels(int index) const;
    void setPanelText(int index, const QString &text);

private:
    QList<QLabel *> m_panels;
};

} // namespace Platform
