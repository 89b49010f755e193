#include "serial/statustext.h"

#include <QStringList>

QString handshakeName(const QString &code)
{
    if (code == u"0") return QStringLiteral("Non");
    if (code == u"1") return QStringLiteral("XOnOff");
    if (code == u"2") return QStringLiteral("R/Cts");
    if (code == u"3") return QStringLiteral("Both");
    return QString();
}

QString terminatorName(int16_t code)
{
    return terminatorIsCr(code) ? QStringLiteral("CR") : QStringLiteral("CR/LF");
}

QStringList shortenedPaths(const QString &path)
{
    QStringList forms;
    // Each separator after the first character, with something after it, starts a tail.
    for (qsizetype i = 1; i + 1 < path.size(); ++i) {
        if (path.at(i) == u'/' || path.at(i) == u'\\')
            forms << QChar(0x2026) + path.mid(i);
    }
    return forms;
}

StatusPanels statusPanels(const AppState &state, const QString &message)
{
    StatusPanels panels;
    const bool open = state.flg_CommOpen == 1;
    if (!message.isEmpty()) {
        panels.panel1 = message;
    } else if (open) {
        panels.panel1 = QString::fromUtf8("通信接続中");
        const QString summary = QStringLiteral("[P]") + state.Comm_Port
                                + QStringLiteral(", [S]") + state.Comm_Setting
                                + QStringLiteral(", [HS]") + handshakeName(state.Comm_HndShake)
                                + QString::fromUtf8(", [送]") + terminatorName(state.Snd_Term)
                                + QString::fromUtf8(", [受]") + terminatorName(state.Rcv_Term)
                                + QString::fromUtf8(" ,[ﾌｧｲﾙ]");
        panels.panel2 = summary + state.Stng_FileName;
        for (const QString &path : shortenedPaths(state.Stng_FileName))
            panels.panel2Shorter << summary + path;
        const qsizetype name = qMax(state.Stng_FileName.lastIndexOf(u'/'), state.Stng_FileName.lastIndexOf(u'\\'));
        panels.panel2KeepEnd = state.Stng_FileName.size() - qMax(name, qsizetype(0));
    } else {
        panels.panel1 = QString::fromUtf8("通信切断中");
        panels.panel2 = QString();
    }

    if (!open)
        panels.panel3 = QString();
    else if (state.flg_ChatMode != 0)
        panels.panel3 = QString::fromUtf8("ﾁｬｯﾄﾓｰﾄﾞ");
    else
        panels.panel3 = QString::fromUtf8("直接送信ﾓｰﾄﾞ");
    return panels;
}

QString settingsNotTakenText(const QList<Platform::SettingNotTaken> &notTaken)
{
    if (notTaken.isEmpty())
        return QString();
    QStringList fields;
    for (const Platform::SettingNotTaken &f : notTaken) {
        // The names the settings dialog gives the boxes.
        const char *name = f.field == Platform::SettingNotTaken::DataBits ? "ﾃﾞｰﾀ長"
                           : f.field == Platform::SettingNotTaken::Parity ? "ﾊﾟﾘﾃｨｰ"
                                                                           : "ｽﾄｯﾌﾟﾋﾞｯﾄ";
        fields << QString::fromUtf8("%1 %2 → %3").arg(QString::fromUtf8(name), f.requested, f.taken);
    }
    return fields.join(QStringLiteral(", ")) + QString::fromUtf8(" をデバイスが受け付けませんでした");
}
