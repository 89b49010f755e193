#include "app/mainloop.h"

#include "app/editcommands.h"
#include "app/looptrace.h"
#include "core/appstate.h"
#include "core/commlink.h"
#include "documents/documents.h"
#include "monitor/monitorwindow.h"
#include "platform/appinfo.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/platformerror.h"
#include "platform/qtdialogs.h"
#include "platform/richtextbox.h"
#include "platform/yield.h"
#include "serial/menustate.h"
#include "serial/portassign.h"
#include "serial/portcontrol.h"
#include "serial/statustext.h"
#include "settings/commsettingsdialog.h"
#include "settings/displaysettings.h"
#include "settings/displaysettingsdialog.h"
#include "settings/settingsfile.h"
#include "transfer/receivefile.h"
#include "transfer/sendfile.h"
#include "transfer/sendselection.h"
#include "windows/mainwindow.h"
#include "windows/titlescreen.h"

#include <QApplication>
#include <cstdio>
#include <memory>

using Platform::MsgBox;

namespace {

// The program's link, made by start-up before any window when no one (a test) made it.
std::unique_ptr<CommLink> programLink;

// Services one request: when `flag` is 1, notes it for the trace and runs `service`.
template <typename F>
bool serve(int16_t &flag, const char *name, F &&service)
{
    if (flag != 1)
        return false;
    LoopTrace::note(name);
    // A note the last command left in the status line goes when the next one starts.
    dropStatusNote();
    service();
    return true;
}

void caretToEnd()
{
    if (f_cTxEd1)
        f_cTxEd1->Text1->setSelStart(f_cTxEd1->Text1->Length());
}

// Failures of the loop's own port operations are reported and the loop keeps running.
void reportPortFailure(const Platform::Error &e, const char *title)
{
    MsgBox(e.description(), Platform::MsgOkOnly, QString::fromUtf8(title));
}

// While a transfer runs, the monitor shows a steady stream five times a second instead of at
// every frame: each showing lays out and paints the view, which on a slow line would cost more
// than the transfer itself, and nobody reads a file going by at the frame rate.
constexpr int TransferShowMs = 200;

class TransferDisplay
{
public:
    TransferDisplay() { setInterval(TransferShowMs); }
    ~TransferDisplay() { setInterval(Platform::RichTextBox::FrameMs); }
    TransferDisplay(const TransferDisplay &) = delete;
    TransferDisplay &operator=(const TransferDisplay &) = delete;

private:
    static void setInterval(int ms)
    {
        if (f_cTxEd1)
            f_cTxEd1->Text1->setAppendInterval(ms);
    }
};

bool serviceClosedLink()
{
    bool worked = false;
    worked |= serve(m_Main1.req_CommStart, "req_CommStart", [] {
        p_Comm_Start_sub();
        m_Main1.req_CommStart = 0;
        p_StatusSet_sub(QString());
    });
    worked |= serve(m_Main1.req_EndP, "req_EndP", [] {
        // Quitting is for a closed link only. "開始(&O)" and "終了(&X)" chosen before one
        // pass open the link first; the quit is then refused as the close box refuses it.
        if (m_Main1.flg_CommOpen == 1) {
            Platform::Beep();
            p_StatusSet_sub(QString::fromUtf8("通信中は終了できません"));
        } else {
            p_EndP_sub();
        }
        m_Main1.req_EndP = 0;
    });
    // The settings dialog is for a closed link: when "開始(&O)" opened the link in this pass,
    // the request waits until the link is closed again.
    if (m_Main1.flg_CommOpen == 1)
        return worked;
    worked |= serve(m_Main1.req_Settei1, "req_Settei1", [] {
        m_Main1.req_Settei1 = 0;
        p_ShowStng1_sub();
    });
    return worked;
}

bool serviceOpenLink()
{
    AppState &s = m_Main1;
    bool worked = false;
    worked |= serve(s.req_CommEnd, "req_CommEnd", [&] {
        p_Comm_End_sub();
        if (s.flg_CommClosing == 1) {
            s.req_CommEnd = 0;
            s.flg_CommClosing = 0;
            s.flg_CommOpen = 0;
            dropOpenLinkRequests(s);
            p_StatusSet_sub(QString());
        }
    });
    if (s.flg_CommOpen != 1)
        return true;   // the link has closed; what was asked of it went with it

    worked |= serve(s.req_OpenNewF, "req_OpenNewF", [&] { s.req_OpenNewF = 0; p_OpenNewF_sub(); });
    worked |= serve(s.req_OpenF, "req_OpenF", [&] { s.req_OpenF = 0; p_OpenF_sub(); caretToEnd(); });
    worked |= serve(s.req_SaveF, "req_SaveF", [&] { s.req_SaveF = 0; p_SaveF_sub(); caretToEnd(); });
    worked |= serve(s.req_SaveNewF, "req_SaveNewF", [&] { s.req_SaveNewF = 0; p_SaveNewF_sub(); caretToEnd(); });
    if (s.req_SndFile != 0) {
        LoopTrace::note("req_SndFile");
        dropStatusNote();
        p_MenuSet_sub();
        {
            TransferDisplay display;
            p_SndFile_sub();
        }
        caretToEnd();
        s.req_SndFile = 0;
        p_MenuSet_sub();
        worked = true;
    }
    worked |= serve(s.req_RevFile, "req_RevFile", [&] {
        p_MenuSet_sub();
        {
            TransferDisplay display;
            p_RevFile_sub();
        }
        s.req_RevFile = 0;
        p_MenuSet_sub();
    });
    worked |= serve(s.req_SaveSelText, "req_SaveSelText", [&] { s.req_SaveSelText = 0; p_SaveSelText_sub(); });
    worked |= serve(s.req_SndSelText, "req_SndSelText", [&] {
        p_MenuSet_sub();
        {
            TransferDisplay display;
            s_SndSelText_sub();
        }
        s.req_SndSelText = 0;
        p_MenuSet_sub();
    });
    // A close asked for during one of the commands above: unloading the monitor is refused
    // by its close handler, which asks again, and the next pass closes the link.
    worked |= serve(s.req_CommEnd, "req_CommEnd(unload)", [&] {
        s.req_CommEnd = 0;
        MonitorWindow::Unload();
    });
    worked |= serve(s.req_SelAll, "req_SelAll", [&] { s.req_SelAll = 0; p_SelAll_sub(); });
    worked |= serve(s.req_EdCut, "req_EdCut", [&] { s.req_EdCut = 0; p_EdCut_sub(); });
    worked |= serve(s.req_EdCopy, "req_EdCopy", [&] { s.req_EdCopy = 0; p_EdCopy_sub(); });
    worked |= serve(s.req_EdPaste, "req_EdPaste", [&] { s.req_EdPaste = 0; p_EdPaste_sub(); });
    worked |= serve(s.req_EdClear, "req_EdClear", [&] { s.req_EdClear = 0; p_EdClear_sub(); });
    worked |= serve(s.req_SetFont, "req_SetFont", [&] { p_SetFont_sub(); s.req_SetFont = 0; });
    worked |= serve(s.req_SetGamen, "req_SetGamen", [&] { p_ShowGmnSt_sub(); s.req_SetGamen = 0; });
    return worked;
}

// A settings file named on the command line that cannot be read: the operator hears which and
// why, on standard error (for a start from a terminal) and in a box, before def.pkf is used.
void reportNamedSettingsFailure(const QString &why)
{
    const QString defPkf = App::path(QStringLiteral("def.pkf"));
    std::fprintf(stderr, "pel-kora: %s\n", (why + QStringLiteral(" %1 の設定で起動します。").arg(defPkf)).toLocal8Bit().constData());
    MsgBox(QStringLiteral("指定された設定ﾌｧｲﾙを読み込めません。\r%1\r%2 の設定で起動します。").arg(why, defPkf),
           Platform::MsgOkOnly, App::Title);
}

} // namespace

void p_StateInit_sub()
{
    AppState &s = m_Main1;
    s.flg_Quit = s.req_EndP = s.req_Settei1 = s.req_CommStart = s.flg_CommOpen = 0;
    s.req_CommEnd = s.flg_CommClosing = s.req_OpenNewF = s.req_OpenF = s.req_SaveF = 0;
    s.req_SaveNewF = s.req_SaveSelText = s.req_SndFile = s.req_RevFile = s.req_SndSelText = 0;
    s.req_SetFont = s.req_SetGamen = 0;
    s.flg_ChatMode = 1;
    s.Doc_FileName.clear();
    s.Snd_Data.clear();
    s.flg_Abort = 0;
    s.req_SelAll = s.req_EdCopy = s.req_EdCut = s.req_EdClear = s.req_EdPaste = 0;
    dropStatusNote();
}

void p_Startup_sub(const QString &settingsFile)
{
    // Before anything may show a message (the settings save reports its failure in a box).
    Platform::installQtTranslations();
    Platform::installQtDialogHost();
    if (!CommLink::exists())
        programLink = std::make_unique<CommLink>();
    Platform::installFontSubstitutes();
    TitleScreen::Show();
    Platform::DoEvents();

    p_StateInit_sub();
    bool loaded = false;
    if (!settingsFile.isEmpty()) {
        m_Main1.Stng_FileName = settingsFile;
        QString why;
        loaded = p_SettingFileLoad_sub(&why);
        if (!loaded)
            reportNamedSettingsFailure(why);
    }
    if (!loaded) {
        m_Main1.Stng_FileName = App::path(QStringLiteral("def.pkf"));
        loaded = p_SettingFileLoad_sub();
    }
    if (!loaded) {
        p_SettingDefaults_sub();
        p_SettingFileSave_sub();
    }
    // USB adapters plugged in since the last run get their port numbers.
    Serial::assignPortNumbers();

    new MainWindow;   // loaded hidden; f_Main1 points to it until shutdown
    p_StatusSet_sub(QString());
    p_MenuSet_sub();

    while (m_Main1.flg_TitleEnd == 0)
        Platform::DoEventsIdle();
    TitleScreen::Unload();
    f_Main1->show();
}

bool p_MainLoopPass(bool &idle)
{
    if (m_Main1.flg_Quit == 1)
        return false;
    if (idle)
        Platform::DoEventsIdle();
    else
        Platform::DoEvents();

    if (m_Main1.flg_CommOpen != 1) {
        idle = !serviceClosedLink();
        return true;
    }

    // Received data, pending keys and the open-link commands all get their turn in one
    // pass, so a device that streams without pause never locks the operator out.
    bool worked = false;
    CommLink &link = CommLink::app();
    if (link.reconnectDue() && link.reconnect()) {
        // Nothing typed while the device was gone goes to the new one.
        dropUnsentInput();
        // The device now at the number may take other line settings than the one before.
        QString note = QString::fromUtf8("COM%1 に再接続しました").arg(link.MSComm1.CommPort());
        const QString notTaken = settingsNotTakenText(link.MSComm1.settingsNotTaken());
        if (!notTaken.isEmpty())
            note += QStringLiteral("  ") + notTaken;
        p_StatusSet_sub(note);
        worked = true;
    }
    try {
        if (link.MSComm1.InBufferCount() >= 1) {
            p_RcvStep_sub();
            worked = true;
        }
    } catch (const Platform::Error &e) {
        reportPortFailure(e, "通信の受信");
        worked = true;
    }
    if (link.MSComm1.lossReported()) {
        // The device is gone and the operator has been told: watch for it to come back, and
        // drop what is typed meanwhile instead of keeping it for a device that may differ.
        link.watchForDevice();
        dropUnsentInput();
    }
    if (!m_Main1.Snd_Data.isEmpty()) {
        try {
            p_SndStep_sub();
        } catch (const Platform::Error &e) {
            reportPortFailure(e, "通信の送信");
        }
        worked = true;
    }
    worked |= serviceOpenLink();
    idle = !worked;
    return true;
}

void p_Shutdown_sub()
{
    if (f_Main1) {
        f_Main1->close();
        delete f_Main1;
    }
    programLink.reset();
}

int p_Main(const QString &settingsFile)
{
    p_Startup_sub(settingsFile);
    bool idle = false;
    while (p_MainLoopPass(idle)) {
    }
    p_Shutdown_sub();
    return 0;
}
