#pragma once
// The application-wide state record. One instance, `m_Main1`, lives for the whole process;
// windows, dialogs and command procedures read and write its fields directly. Window event
// handlers only set request flags (req_*) and state flags (flg_*); the main loop services them.
//
// Flags are 16-bit and hold 0 or 1. Settings fields are saved in the settings files.

#include <QList>
#include <QString>
#include <array>
#include <cstdint>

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

    // Request flags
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

    // Whether a transfer (file send, file receive, send selection) is running.
    bool transferRunning() const { return req_SndFile != 0 || req_RevFile == 1 || req_SndSelText == 1; }
};

extern AppState m_Main1;

inline const QString EOF_Mark = QStringLiteral("[EOF]");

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

// The requests that the main loop services only while the link is open, in its order.
inline constexpr int16_t AppState::*OpenLinkRequests[] = {
    &AppState::req_OpenNewF, &AppState::req_OpenF, &AppState::req_SaveF, &AppState::req_SaveNewF,
    &AppState::req_SndFile, &AppState::req_RevFile, &AppState::req_SaveSelText,
    &AppState::req_SndSelText, &AppState::req_SelAll, &AppState::req_EdCut, &AppState::req_EdCopy,
    &AppState::req_EdPaste, &AppState::req_EdClear, &AppState::req_SetFont, &AppState::req_SetGamen,
};

// Clears the open-link requests still pending when the link has closed: a command chosen for
// one link never starts, unasked, when the next link opens.
void dropOpenLinkRequests(AppState &state);
