#pragma once
// The communication monitor "通信モニター画面": the MDI child that shows the exchange on the line
// (Text1) and takes chat lines (Combo1). It exists exactly while the link is open, and is the
// link's text sink while it exists: received text and chat echoes go to the end of Text1.

#include "core/textsink.h"
#include "platform/combobox.h"
#include "platform/richtextbox.h"

#include <QWidget>

class QInputMethodEvent;
class QKeyEvent;
class QMdiSubWindow;

class MonitorWindow : public QWidget, private TextSink
{
    Q_OBJECT
public:
    // Creates the window in the main window's MDI area and runs its load steps (maximise,
    // lay out, new document, clear, font and colours); sets f_cTxEd1 and makes the window the
    // application link's text sink.
    static MonitorWindow *Load();
    ~MonitorWindow() override;
    // Asks the window to close. Its close handler refuses unless the link is closing; returns
    // true when the window went (f_cTxEd1 is then null).
    static bool Unload();

    // Caption = "通信モニター画面 - " + name.
    void frmCaption(const QString &name);

    Platform::RichTextBox *Text1 = nullptr;
    Platform::ComboBox *Combo1 = nullptr;

    QMdiSubWindow *subWindow() const { return m_subWindow; }

    // Forgets the input-method text held for the next Enter in direct-send mode, so that it
    // goes out in neither another mode nor on another link.
    void dropHeldInput() { m_imLine.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    explicit MonitorWindow(QWidget *parent = nullptr);
    void appendAtEnd(const QString &text) override;
    void chatLineEchoed() override;
    // No longer f_cTxEd1 nor the link's sink (the window is going).
    void detach();
    void layoutControls(bool checkHeight);
    void directSendKey(QKeyEvent *event);
    void directSendInputMethod(QInputMethodEvent *event);
    bool chatKey(QKeyEvent *event);

    QMdiSubWindow *m_subWindow = nullptr;
    // Direct send: what the input method committed since the last Enter (with the keys typed
    // after it), sent whole by the next Enter.
    QString m_imLine;
};

extern MonitorWindow *f_cTxEd1;

// Drops everything typed that has not gone out: the queued keys and chat lines (Snd_Data) and
// the monitor's held input-method text. For when the link closes and when its device goes or
// comes back, so that nothing meant for one link goes out on the next.
void dropUnsentInput();
