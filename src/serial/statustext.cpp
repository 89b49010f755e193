/*
 * Turns the state record into the status bar's texts. Handshake and terminator codes become
 * labels, panel 2 gets a full form plus ever shorter path forms, and the settings the device
 * refused become one sentence. Every text depends only on the arguments; nothing reads the port or
 * the settings file.
 */
#include "serial/statustext.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QString handshakeName(const QString &code)
{
    if (code == u"0") return u"Non"_s;
    if (code == u"1") return u"XOnOff"_s;
    if (code == u"2") return u"R/Cts"_s;
    if (code == u"3") return u"Both"_s;
    return QString();
}

QString terminatorName(int16_t code)
{
    return terminatorIsCr(code) ? u"CR"_s : u"CR/LF"_s;
}

QStringList shortenedPaths(const QString &path)
{
    QStringList forms;
    // Each separator after the first character, with something after it, starts a tail.
    for (qsizetype i = 1; i + 1 < path.size(); ++i) {
        // For "C:\a\b.pkf" the separators at 2 and 4 give "…\a\b.pkf" and "…\b.pkf".
        if (path.at(i) == u'/' || path.at(i) == u'\\')
            forms << QChar(0x2026) + path.mid(i);
    }
    return forms;
}

StatusPanels statusPanels(const AppState &state, const QString &message)
{
    StatusPanels panels;
    const bool open = state.flg_CommOpen == 1;
    // A message fills panel 1 and leaves panel2 as nullopt, so the caller keeps panel 2 as it was.
    if (!message.isEmpty()) {
        panels.panel1 = message;
    } else if (open) {
        panels.panel1 = u"通信接続中"_s;
        const QString summary = u"[P]"_s + state.Comm_Port
                                + u", [S]"_s + state.Comm_Setting
                                + u", [HS]"_s + handshakeName(state.Comm_HndShake)
                                + u", [送]"_s + terminatorName(state.Snd_Term)
                                + u", [受]"_s + terminatorName(state.Rcv_Term)
                                + u" ,[ﾌｧｲﾙ]"_s;
        panels.panel2 = summary + state.Stng_FileName;
        for (const QString &path : shortenedPaths(state.Stng_FileName))
            panels.panel2Shorter << summary + path;
        const qsizetype name = qMax(state.Stng_FileName.lastIndexOf(u'/'), state.Stng_FileName.lastIndexOf(u'\\'));
        // With no separator, lastIndexOf gives -1 and the clamp to 0 keeps the whole name. For
        // "/home/u/def.pkf" (15 characters) the last "/" is at 7, so 8 characters, "/def.pkf",
        // stay.
        panels.panel2KeepEnd = state.Stng_FileName.size() - qMax(name, qsizetype(0));
    } else {
        panels.panel1 = u"通信切断中"_s;
        panels.panel2 = QString();
    }

    // Panel 3 follows the open state and the chat flag whether or not a message is shown.
    if (!open)
        panels.panel3 = QString();
    else if (state.flg_ChatMode != 0)
        panels.panel3 = u"ﾁｬｯﾄﾓｰﾄﾞ"_s;
    else
        panels.panel3 = u"直接送信ﾓｰﾄﾞ"_s;
    return panels;
}

QString settingsNotTakenText(const QList<Platform::SettingNotTaken> &notTaken)
{
    if (notTaken.isEmpty())
        return QString();
    QStringList fields;
    for (const Platform::SettingNotTaken &f : notTaken) {
        // The names the settings dialog gives the boxes.
        const QString name = f.field == Platform::SettingNotTaken::DataBits ? u"ﾃﾞｰﾀ長"_s
                             : f.field == Platform::SettingNotTaken::Parity ? u"ﾊﾟﾘﾃｨｰ"_s
                                                                             : u"ｽﾄｯﾌﾟﾋﾞｯﾄ"_s;
        fields << u"%1 %2 → %3"_s.arg(name, f.requested, f.taken);
    }
    return fields.join(u", "_s) + u" をデバイスが受け付けませんでした"_s;
}
