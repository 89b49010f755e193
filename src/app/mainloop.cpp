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

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

using Platform::MsgBox;

namespace {

// The program's link, made by start-up before any window when no one (a test) made it.
std::unique_ptr<CommLink> programLink;

void caretToEnd()
{
    if (f_cTxEd1)
        f_cTxEd1->Text1->setSelStart(f_cTxEd1->Text1->Length());
}

// Failures of the loop's own port operations are reported and the loop keeps running.
void reportPortFailure(const Platform::Error &e, const QString &title)
{
    MsgBox(e.description(), Platform::MsgOkOnly, title);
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

// What the main loop runs for each row of the request table, row for row (see core/appstate.h
// for when and how the loop runs a row).
constexpr RequestService Services[] = {
    // The link closed.
    {&AppState::req_CommStart, [] {
        p_Comm_Start_sub();
        p_StatusSet_sub(QString());
    }},
    {&AppState::req_EndP, [] { p_EndP_sub(); }},
    {&AppState::req_Settei1, [] { p_ShowStng1_sub(); }},

    // The link open.
    {&AppState::req_CommEnd, [] {
        AppState &s = m_Main1;
        p_Comm_End_sub();
        if (s.flg_CommClosing == 1) {
            s.req_CommEnd = 0;
            s.flg_CommClosing = 0;
            s.flg_CommOpen = 0;
            // What was asked of the link went with it.
            dropOpenLinkRequests(s);
            p_StatusSet_sub(QString());
        }
    }},
    {&AppState::req_OpenNewF, [] { p_OpenNewF_sub(); }},
    {&AppState::req_OpenF, [] {
        p_OpenF_sub();
        caretToEnd();
    }},
    {&AppState::req_SaveF, [] {
        p_SaveF_sub();
        caretToEnd();
    }},
    {&AppState::req_SaveNewF, [] {
        p_SaveNewF_sub();
        caretToEnd();
    }},
    {&AppState::req_SndFile, [] {
        p_SndFile_sub();
        caretToEnd();
    }},
    {&AppState::req_RevFile, [] { p_RevFile_sub(); }},
    {&AppState::req_SaveSelText, [] { p_SaveSelText_sub(); }},
    {&AppState::req_SndSelText, [] { s_SndSelText_sub(); }},
    {&AppState::req_CommEnd, [] { MonitorWindow::Unload(); }},
    {&AppState::req_SelAll, [] { p_SelAll_sub(); }},
    {&AppState::req_EdCut, [] { p_EdCut_sub(); }},
    {&AppState::req_EdCopy, [] { p_EdCopy_sub(); }},
    {&AppState::req_EdPaste, [] { p_EdPaste_sub(); }},
    {&AppState::req_EdClear, [] { p_EdClear_sub(); }},
    {&AppState::req_SetFont, [] { p_SetFont_sub(); }},
    {&AppState::req_SetGamen, [] { p_ShowGmnSt_sub(); }},
};

constexpr bool servicesFollowTheTable()
{
    if (std::size(Services) != std::size(Requests))
        return false;
    for (std::size_t i = 0; i < std::size(Requests); ++i) {
        if (Services[i].flag != Requests[i].flag || !Services[i].command)
            return false;
        // A transfer runs from the main loop alone; a command run from a transfer's yields
        // cannot be one.
        if (Requests[i].duringTransfer && Requests[i].clearing == Request::AroundTransfer)
            return false;
    }
    return true;
}
static_assert(servicesFollowTheTable(), "one command for each row of the request table, in its order");

Request::Link linkState()
{
    return m_Main1.flg_CommOpen == 1 ? Request::LinkOpen : Request::LinkClosed;
}

void serviceDuringTransfer(const RequestTable &table);

// While a transfer runs: the rows usable meanwhile are serviced from its yields.
class DuringTransfer
{
public:
    explicit DuringTransfer(const RequestTable &table)
    {
        const bool any = std::any_of(table.rows.begin(), table.rows.end(),
                                     [](const Request &row) { return row.duringTransfer; });
        if (any) {
            m_installed = true;
            m_previous = Platform::setYieldHook([table] { serviceDuringTransfer(table); });
        }
    }
    ~DuringTransfer()
    {
        if (m_installed)
            Platform::setYieldHook(std::move(m_previous));
    }
    DuringTransfer(const DuringTransfer &) = delete;
    DuringTransfer &operator=(const DuringTransfer &) = delete;

private:
    bool m_installed = false;
    Platform::YieldHook m_previous;
};

// Runs row `i` of the table when its flag is set; true when it ran (or was refused).
bool serviceRow(const RequestTable &table, std::size_t i)
{
    const Request &row = table.rows[i];
    AppState &s = m_Main1;
    if (!requestSet(s, row))
        return false;
    const bool otherLink = linkState() != row.link;
    if (otherLink && row.refusal.isEmpty())
        return false;   // waits for the link to change back
    LoopTrace::note(row.name);
    // A note the last command left in the status line goes when the next one starts.
    dropStatusNote();
    if (otherLink) {
        Platform::Beep();
        p_StatusSet_sub(row.refusal.toString());
        s.*row.flag = 0;
        return true;
    }
    void (*const command)() = table.services[i].command;
    switch (row.clearing) {
    case Request::BeforeCommand:
        s.*row.flag = 0;
        command();
        break;
    case Request::AfterCommand:
        command();
        s.*row.flag = 0;
        break;
    case Request::AroundTransfer:
        p_MenuSet_sub();
        {
            TransferDisplay display;
            DuringTransfer during(table);
            command();
        }
        s.*row.flag = 0;
        p_MenuSet_sub();
        break;
    case Request::ByCommand:
        command();
        break;
    }
    return true;
}

void serviceDuringTransfer(const RequestTable &table)
{
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        if (table.rows[i].duringTransfer)
            serviceRow(table, i);
    }
}

// A settings file named on the command line that cannot be read: the operator hears which and
// why, on standard error (for a start from a terminal) and in a box, before def.pkf is used.
void reportNamedSettingsFailure(const QString &why)
{
    const QString defPkf = App::path(u"def.pkf"_s);
    std::fprintf(stderr, "pel-kora: %s\n", (why + u" %1 の設定で起動します。"_s.arg(defPkf)).toLocal8Bit().constData());
    MsgBox(u"指定された設定ﾌｧｲﾙを読み込めません。\r%1\r%2 の設定で起動します。"_s.arg(why, defPkf),
           Platform::MsgOkOnly, App::Title);
}

} // namespace

bool serviceRequests(const RequestTable &table, Request::Link link)
{
    bool worked = false;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        if (table.rows[i].link == link)
            worked |= serviceRow(table, i);
    }
    return worked;
}

void p_StateInit_sub()
{
    AppState &s = m_Main1;
    s.flg_Quit = s.flg_CommOpen = s.flg_CommClosing = 0;
    for (const Request &request : Requests)
        s.*request.flag = 0;
    s.flg_ChatMode = 1;
    s.Doc_FileName.clear();
    s.Snd_Data.clear();
    s.flg_Abort = 0;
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
        m_Main1.Stng_FileName = App::path(u"def.pkf"_s);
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

    const RequestTable program{Requests, Services};
    if (m_Main1.flg_CommOpen != 1) {
        idle = !serviceRequests(program, Request::LinkClosed);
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
        QString note = u"COM%1 に再接続しました"_s.arg(link.MSComm1.CommPort());
        const QString notTaken = settingsNotTakenText(link.MSComm1.settingsNotTaken());
        if (!notTaken.isEmpty())
            note += u"  "_s + notTaken;
        p_StatusSet_sub(note);
        worked = true;
    }
    try {
        if (link.MSComm1.InBufferCount() >= 1) {
            p_RcvStep_sub();
            worked = true;
        }
    } catch (const Platform::Error &e) {
        reportPortFailure(e, u"通信の受信"_s);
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
            reportPortFailure(e, u"通信の送信"_s);
        }
        worked = true;
    }
    worked |= serviceRequests(program, Request::LinkOpen);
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
