#pragma once
// The texts of the status bar's three panels, from the state record alone.
//
//   panel 1   the message when there is one; else "通信接続中" with the link open,
//             "通信切断中" with it closed
//   panel 2   left as it is while a message is shown (nullopt); else, with the link open,
//             "[P]port, [S]settings, [HS]handshake, [送]send terminator, [受]receive
//             terminator ,[ﾌｧｲﾙ]settings file", and empty with it closed
//   panel 3   "ﾁｬｯﾄﾓｰﾄﾞ" or "直接送信ﾓｰﾄﾞ" with the link open, empty with it closed
//
// Panel 2 comes with shorter forms for a panel too narrow for it: the settings file's path
// shortened in its middle, so what is lost is the front of the path. Where even the shortest
// does not fit, the file's name (the last panel2KeepEnd characters) is what stays in view.

#include "core/appstate.h"
#include "platform/serialport.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct StatusPanels
{
    QString panel1;
    std::optional<QString> panel2;
    QStringList panel2Shorter;   // panel 2 with the path shortened, longest first
    qsizetype panel2KeepEnd = 0; // the file's name with the separator before it
    QString panel3;
};

StatusPanels statusPanels(const AppState &state, const QString &message);

// A path with its front folders given up one by one for "…": "/home/u/Pel-Kora/def.pkf" gives
// "…/u/Pel-Kora/def.pkf", "…/Pel-Kora/def.pkf", "…/def.pkf". Both "/" and "\" separate
// folders. Empty for a bare name.
QStringList shortenedPaths(const QString &path);

// A handshake code as panel 2 names it: "0" Non, "1" XOnOff, "2" R/Cts, "3" Both; any other
// text gives an empty name.
QString handshakeName(const QString &code);
// A terminator code as panel 2 names it: 0 is "CR/LF", any other code "CR".
QString terminatorName(int16_t code);

// The line settings the device did not take, for panel 1: each as name, asked value and taken
// value, then what happened, e.g. "ﾃﾞｰﾀ長 7 → 8, ﾊﾟﾘﾃｨｰ E → N をデバイスが受け付けませんでした".
// Empty when there are none.
QString settingsNotTakenText(const QList<Platform::SettingNotTaken> &notTaken);
