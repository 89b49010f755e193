#pragma once
// What the communication settings dialog shows for the stored settings, and what it stores
// back. Rules only; the dialog itself is settings/commsettingsdialog.h.
//
//   parityName(letter)     "e"/"E" -> "偶数", "n"/"N" -> "なし", "o"/"O" -> "奇数"; any other
//                          text gives empty text.
//   parityLetter(text)     the reverse for the three names ("偶数" -> "E", ...); any other text
//                          (a letter typed into the box, a stored letter the dialog could not
//                          name) is kept as it is, so OK never loses it.
//   splitByPosition(s)     the four fields of a line setting: c is the first comma; the baud
//                          rate is what precedes it, the parity and the data bits are the
//                          single characters after it and after the next comma, the stop bits
//                          the rest from c + 5 on. When the characters at c + 2 and c + 4 are
//                          not commas (a field wider than one character, typed into the
//                          dialog) the four comma-separated fields are used instead. nullopt
//                          when the text has no comma, is shorter than c + 4 characters, or
//                          neither reading gives four fields.
//   settingsShown(port, setting, handshake)
//                          the texts of the five boxes and the handshake button to turn on.
//                          A setting that cannot be split shows the default fields, a
//                          handshake that is not a whole number from 0 to 3 shows 0; each
//                          replacement is named in `replaced`, lines for the operator.
//   replacedMessage(replaced)
//                          the message that tells the operator which values were replaced,
//                          lines separated by CR.
//   boxesRefusal(texts, names, firstBox)
//                          why the texts of the five boxes (port, baud rate, parity, data
//                          bits, stop bits; blanks removed) cannot be stored, as a message
//                          naming the boxes by `names`; empty text when they can. An empty box
//                          cannot be stored (the line setting would not split back into its
//                          boxes, or names no port), nor a comma in the baud-rate, parity or
//                          data-bits box (it would move the fields after it). `firstBox`, when
//                          given, gets the index of the first box named.

#include "platform/commsetting.h"
#include "platform/decimal.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// A handshake code the dialog can show: any blanks around it, a sign, 0 to 3.
inline constexpr Platform::DecimalRules HandshakeShownRules{Platform::DecimalRules::AnyBlanks, true, 0, 3};

QString parityName(const QString &letter);
QString parityLetter(const QString &text);
std::optional<CommSetting> splitByPosition(const QString &setting);

struct SettingsShown
{
    QString port;
    QString baud;
    QString parity;   // the parity name, or the stored letter when it has no name
    QString data;
    QString stop;
    int handshake = 0;
    QStringList replaced;
};

SettingsShown settingsShown(const QString &port, const QString &setting, const QString &handshake);
QString replacedMessage(const QStringList &replaced);
QString boxesRefusal(const std::array<QString, 5> &texts, const std::array<QString, 5> &names,
                     int *firstBox = nullptr);
