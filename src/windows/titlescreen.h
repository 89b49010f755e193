#pragma once
// The title screen shown while the program starts: the logo, the version line, the company
// name and the legal notice on white, for three seconds. The start-up shows it, waits until
// m_Main1.flg_TitleEnd is 1 and unloads it.
//
// The display time is DisplayTimeMs unless setDisplayTime changed it; only tests change it, so
// that they run the start-up without waiting three seconds for real. A window takes the time
// in force when it is loaded.

#include "platform/controlarray.h"

#include <QWidget>

class QLabel;
class QTimer;

class TitleScreen : public QWidget
{
    Q_OBJECT
public:
    // Loads the window (placement, texts, flg_TitleEnd = 0, the timer started) and shows it
    // without waiting; sets f_Title.
    static void Show();
    // Closes and deletes the window; f_Title becomes null.
    static void Unload();

    static constexpr int DisplayTimeMs = 3000;
    static void setDisplayTime(int ms);
    static int displayTime();

    // "Ver." + major + "." + minor + " /Lite Edition", e.g. "Ver.1.0 /Lite Edition".
    static QString versionLine(int major, int minor);

    QLabel *Picture1 = nullptr;
    // Elements 2 (version), 3 (company) and 4 (legal notice).
    Platform::ControlArray<QLabel, 2, 4> Label1;
    QTimer *Timer1 = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TitleScreen();
    void Timer1_Timer();
};

// The title screen while it is loaded, else null.
extern TitleScreen *f_Title;
