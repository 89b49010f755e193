#pragma once
// The application-wide state record. One instance, `m_Main1`, lives for the whole process;
// windows, dialogs and command procedures read and write its fields directly. Window event
// handlers only set request flags (req_*) and state flags (flg_*); the main loop services them.
//
// Flags are 16-bit and hold 0 or 1. Settings fields are saved in the settings files.

#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// What the key handlers of the monitor prepared to send. The send step takes every item in
// order, each with its own line-end rule, so no keystroke or chat line is ever dropped; `chat`
// marks a line from the input box, which is echoed into the monitor when it is sent.
struct SendItem
{
    QString text;
    bool chat = false;
    bool operator==(const SendItem &) const = default;
};

struct AppState
{
    // Flags and requests cleared, buffers empty, the settings at their defaults. Defined with
    // the settings table (core/settingstable.cpp), which holds the defaults.
    AppState();

    // Life-cycle and mode flags
    int16_t flg_Quit = 0;
    int16_t flg_TitleEnd = 0;
    int16_t flg_CommOpen = 0;
    int16_t flg_CommClosing = 0;
    int16_t flg_ChatMode = 1;
    int16_t flg_Abort = 0;

    // Request flags: each is a row of the request table (Requests, below), which says when the
    // main loop services it and how.
    int16_t req_CommStart = 0;
    int16_t req_EndP = 0;
    int16_t req_Settei1 = 0;
    int16_t req_CommEnd = 0;
    int16_t req_OpenNewF = 0;
    int16_t req_OpenF = 0;
    int16_t req_SaveF = 0;
    int16_t req_SaveNewF = 0;
    int16_t req_SndFile = 0;
    int16_t req_RevFile = 0;
    int16_t req_SaveSelText = 0;
    int16_t req_SndSelText = 0;
    int16_t req_SelAll = 0;
    int16_t req_EdCut = 0;
    int16_t req_EdCopy = 0;
    int16_t req_EdPaste = 0;
    int16_t req_EdClear = 0;
    int16_t req_SetFont = 0;
    int16_t req_SetGamen = 0;

    // Communication and display settings: what the settings file holds. Their defaults are
    // the default lines of the settings table (core/settingstable.h), set by the constructor.
    QString Comm_Port;
    QString Comm_Setting;
    QString Comm_HndShake;
    int16_t Snd_Term = 0;
    int16_t Rcv_Term = 0;
    QString SndSel_MaxLen;
    QString Font_Name;
    int16_t Font_Size = 0;
    bool Font_Bold = false;
    bool Font_Italic = false;
    std::array<int32_t, 4> Gmn_Color{};

    // File names
    QString Stng_FileName;
    QString Doc_FileName;

    // Text buffers
    QString Rcv_Data;
    QList<SendItem> Snd_Data;
    QString Snd_LineBuf;

    // Whether a transfer (file send, file receive, send selection) is running: the flag of a
    // transfer row of the request table is set.
    bool transferRunning() const;
};

extern AppState m_Main1;

// "[EOF]": how the monitor shows SUB, the end of a file on the line.
extern const QString EOF_Mark;

// The terminator codes Snd_Term and Rcv_Term: 0 is CR LF, every other value CR. The dialog
// writes only 0 and 1, but a settings file may hold any digit; every reader of the two fields
// decides by this one rule, so the status line, the dialog and the transfers agree.
inline bool terminatorIsCr(int code)
{
    return code != 0;
}

// Sets every settings field (communication and display) to its default value. Defined with the
// settings table (core/settingstable.cpp).
void p_SettingDefaults_sub();

// Sets flg_Quit; serviced by the main loop when req_EndP is 1.
void p_EndP_sub();

// The request table: one row for each time the main loop looks at a request flag, in the order
// in which it looks. The state record's start-up values, the running-transfer test, the drop of
// the open-link requests when the link closes, the main window's menu items and the main loop's
// service (app/mainloop.cpp, one command for each row) all follow it: a new command is a new
// row, where the loop is to look at it.
//
// How the main loop runs a row, once per pass in the link state of the row's regime:
//   - a flag that is not set is passed over;
//   - a set flag found while the link is in the other state (the link opened or closed earlier
//     in the same pass) waits for the link to change back, or, when the row has a refusal, is
//     refused: a beep, the refusal in the status line, the flag cleared;
//   - otherwise the command runs, and the flag is cleared as `clearing` says.
//
// Usable during a transfer: a transfer runs inside the main loop's call, so the loop does not
// run meanwhile. The rows marked duringTransfer are serviced all the same: while a transfer
// runs, every yield of its own loops (Platform::DoEvents) services them, by the same rules and
// in the table's order, once the window events have run; a yield inside one of their commands
// runs the window events alone.
struct Request
{
    enum Link : uint8_t { LinkClosed, LinkOpen };
    enum Clearing : uint8_t {
        // Cleared, then the command runs: the command may set it again for a later pass.
        BeforeCommand,
        // The command runs, then the flag is cleared: it stays set while a modal dialog of the
        // command is open.
        AfterCommand,
        // A transfer. The transfer's flag stays set while the transfer runs and marks it as
        // running for the menus, F2 and the monitor's close box; so the loop calls the menu
        // state (p_MenuSet_sub), which disables the main menus while the flag is set, runs the
        // transfer, clears the flag and calls the menu state again to enable them.
        AroundTransfer,
        // The command clears the flag itself (req_CommEnd, only once the link has closed).
        ByCommand,
    };

    int16_t AppState::*flag;
    const char *name;                  // the request's name in the loop's trace
    const char *menuItem = nullptr;    // the main window's item that sets the flag, if any
    Link link = LinkOpen;
    Clearing clearing = BeforeCommand;
    bool duringTransfer = false;       // serviced also from a running transfer's yields
    bool setWhenNotZero = false;       // set when not 0 rather than when 1: the same for 0 and 1
    QStringView refusal{};             // with the link in the other state: refused with this note
};

inline constexpr Request Requests[] = {
    // The link closed.
    {.flag = &AppState::req_CommStart, .name = "req_CommStart", .menuItem = "mnu_CommStart",
     .link = Request::LinkClosed, .clearing = Request::AfterCommand},
    // Quitting is for a closed link only: "開始(&O)" and "終了(&X)" chosen before one pass open
    // the link first, and the quit is then refused as the close box refuses it.
    {.flag = &AppState::req_EndP, .name = "req_EndP", .menuItem = "mnu_EndP",
     .link = Request::LinkClosed, .clearing = Request::AfterCommand, .refusal = u"通信中は終了できません"},
    // The settings dialog is for a closed link: when "開始(&O)" opened the link in this pass,
    // the request waits until the link is closed again.
    {.flag = &AppState::req_Settei1, .name = "req_Settei1", .menuItem = "mnu_Settei1",
     .link = Request::LinkClosed, .clearing = Request::BeforeCommand},

    // The link open.
    {.flag = &AppState::req_CommEnd, .name = "req_CommEnd", .menuItem = "mnu_CommEnd",
     .clearing = Request::ByCommand},
    {.flag = &AppState::req_OpenNewF, .name = "req_OpenNewF", .menuItem = "mnu_OpenNewF"},
    {.flag = &AppState::req_OpenF, .name = "req_OpenF", .menuItem = "mnu_OpenF"},
    {.flag = &AppState::req_SaveF, .name = "req_SaveF", .menuItem = "mnu_SaveF"},
    {.flag = &AppState::req_SaveNewF, .name = "req_SaveNewF", .menuItem = "mnu_SaveNewF"},
    {.flag = &AppState::req_SndFile, .name = "req_SndFile", .menuItem = "mnu_SndFile",
     .clearing = Request::AroundTransfer, .setWhenNotZero = true},
    {.flag = &AppState::req_RevFile, .name = "req_RevFile", .menuItem = "mnu_RevFile",
     .clearing = Request::AroundTransfer},
    {.flag = &AppState::req_SaveSelText, .name = "req_SaveSelText", .menuItem = "mnu_SaveSelText"},
    {.flag = &AppState::req_SndSelText, .name = "req_SndSelText", .menuItem = "mnu_SndSelText",
     .clearing = Request::AroundTransfer},
    // A close asked for during one of the commands above (an aborted transfer, "閉じる(&C)"
    // during a transfer): the monitor is unloaded, which its close handler refuses while the
    // link is not closing, asking again; the first row closes the link on the next pass.
    {.flag = &AppState::req_CommEnd, .name = "req_CommEnd(unload)"},
    {.flag = &AppState::req_SelAll, .name = "req_SelAll", .menuItem = "mnu_SelAll"},
    {.flag = &AppState::req_EdCut, .name = "req_EdCut", .menuItem = "mnu_EdCut"},
    {.flag = &AppState::req_EdCopy, .name = "req_EdCopy", .menuItem = "mnu_EdCopy"},
    {.flag = &AppState::req_EdPaste, .name = "req_EdPaste", .menuItem = "mnu_EdPaste"},
    {.flag = &AppState::req_EdClear, .name = "req_EdClear", .menuItem = "mnu_EdClear"},
    {.flag = &AppState::req_SetFont, .name = "req_SetFont", .menuItem = "mnu_SetFont",
     .clearing = Request::AfterCommand},
    {.flag = &AppState::req_SetGamen, .name = "req_SetGamen", .menuItem = "mnu_SetGamen",
     .clearing = Request::AfterCommand},
};

// Whether the row's flag is set in `state`.
inline bool requestSet(const AppState &state, const Request &request)
{
    const int16_t value = state.*request.flag;
    return request.setWhenNotZero ? value != 0 : value == 1;
}

inline bool AppState::transferRunning() const
{
    for (const Request &request : Requests) {
        if (request.clearing == Request::AroundTransfer && requestSet(*this, request))
            return true;
    }
    return false;
}

// The row whose flag the main window's item `menuItem` sets; null for an item that sets none.
constexpr const Request *requestOfMenuItem(std::string_view menuItem)
{
    for (const Request &request : Requests) {
        if (request.menuItem && request.menuItem == menuItem)
            return &request;
    }
    return nullptr;
}

namespace RequestFlags {

// Whether row `i` is a row of `link` whose flag no earlier row of `link` has.
constexpr bool firstWithItsFlag(std::size_t i, Request::Link link)
{
    if (Requests[i].link != link)
        return false;
    for (std::size_t j = 0; j < i; ++j) {
        if (Requests[j].link == link && Requests[j].flag == Requests[i].flag)
            return false;
    }
    return true;
}

constexpr std::size_t flagCount(Request::Link link)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < std::size(Requests); ++i)
        n += firstWithItsFlag(i, link) ? 1 : 0;
    return n;
}

// The flags of the rows of `link`, each once, in the table's order.
template <Request::Link link>
constexpr auto flagsOf()
{
    std::array<int16_t AppState::*, flagCount(link)> flags{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < std::size(Requests); ++i) {
        if (firstWithItsFlag(i, link))
            flags[n++] = Requests[i].flag;
    }
    return flags;
}

} // namespace RequestFlags

// The requests that the main loop services only while the link is open, in its order.
inline constexpr auto OpenLinkRequests = RequestFlags::flagsOf<Request::LinkOpen>();

// Clears the open-link requests still pending when the link has closed: a command chosen for
// one link never starts, unasked, when the next link opens.
void dropOpenLinkRequests(AppState &state);
