#pragma once
// The status bar with numbered panels (1-based, as the program counts them).
//
//   addPanel(spring)       adds a panel at least an inch wide that sizes to its text, or with
//                          `spring` one that takes the remaining width and cuts a long text
//                          (the main window makes panel 2 the spring). The bar starts with
//                          panel 1.
//   Panels(i) / setPanelText(i, text)   a panel's text; setting it also makes it the panel's
//                          tool tip, so a cut text stays readable. A number outside 1 to
//                          panelCount() throws errInvalidValue.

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
