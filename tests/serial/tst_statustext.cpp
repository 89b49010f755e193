// The status panels' texts from the state alone, with no window.
#include "core/appstate.h"
#include "serial/statustext.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Each case calls statusPanels or one of its helpers on a plain AppState, with no window involved.
class tst_StatusText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void panels_data();
    void panels();
    void handshakeName_data();
    void handshakeName();
    void settingsNotTakenText_data();
    void settingsNotTakenText();
    void shortenedPaths_data();
    void shortenedPaths();
};

void tst_StatusText::panels_data()
{
    QTest::addColumn<int>("open");
    QTest::addColumn<int>("chat");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("panel1");
    // panel2 is optional. An empty optional (kept) means statusPanels leaves panel 2 as it is,
    // while an optional holding an empty string clears it.
    QTest::addColumn<std::optional<QString>>("panel2");
    QTest::addColumn<QString>("panel3");

    // This is the summary for the state set in panels(): port 3, the setting, handshake "2" shown
    // as R/Cts, Snd_Term 1 as CR and Rcv_Term 0 as CR/LF, then the settings file.
    const QString summary = u"[P]3, [S]19200,E,7,2, [HS]R/Cts, [送]CR, [受]CR/LF ,[ﾌｧｲﾙ]/x/a.pkf"_s;
    const QString connected = u"通信接続中"_s;
    const QString disconnected = u"通信切断中"_s;
    const QString chatMode = u"ﾁｬｯﾄﾓｰﾄﾞ"_s;
    const QString directMode = u"直接送信ﾓｰﾄﾞ"_s;
    const QString busy = u"通信中は終了できません"_s;
    const std::optional<QString> kept;

    QTest::newRow("open, chat") << 1 << 1 << QString() << connected << std::optional(summary) << chatMode;
    QTest::newRow("open, direct send") << 1 << 0 << QString() << connected << std::optional(summary) << directMode;
    // Only flg_ChatMode 0 gives direct send; any other value, here 2, shows chat mode.
    QTest::newRow("open, chat flag other than 0 or 1") << 1 << 2 << QString() << connected << std::optional(summary) << chatMode;
    QTest::newRow("closed: panels 2 and 3 empty") << 0 << 1 << QString() << disconnected << std::optional(QString()) << QString();
    // Only flg_CommOpen equal to 1 counts as open; 2 is treated like 0.
    QTest::newRow("open flag other than 1 counts as closed") << 2 << 1 << QString() << disconnected << std::optional(QString()) << QString();
    // A message takes panel 1 and leaves panel 2 alone, while panel 3 still follows the open
    // state.
    QTest::newRow("message, open: panel 2 kept") << 1 << 0 << busy << busy << kept << directMode;
    QTest::newRow("message, closed: panel 2 kept") << 0 << 1 << busy << busy << kept << QString();
}

void tst_StatusText::panels()
{
    QFETCH(int, open);
    QFETCH(int, chat);
    QFETCH(QString, message);
    QFETCH(QString, panel1);
    QFETCH(std::optional<QString>, panel2);
    QFETCH(QString, panel3);

    AppState state;
    state.flg_CommOpen = int16_t(open);
    state.flg_ChatMode = int16_t(chat);
    state.Comm_Port = u"3"_s;
    state.Comm_Setting = u"19200,E,7,2"_s;
    state.Comm_HndShake = u"2"_s;
    state.Snd_Term = 1;
    state.Rcv_Term = 0;
    state.Stng_FileName = u"/x/a.pkf"_s;
    const StatusPanels panels = statusPanels(state, message);
    QCOMPARE(panels.panel1, panel1);
    QCOMPARE(panels.panel2, panel2);
    QCOMPARE(panels.panel3, panel3);
}

// Only the exact codes "0" to "3" have names. Anything else, including a code with a leading blank
// or an empty code, yields an empty name, unlike the port number, which accepts a leading blank.
void tst_StatusText::handshakeName_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << "0" << "Non";
    QTest::newRow("1") << "1" << "XOnOff";
    QTest::newRow("2") << "2" << "R/Cts";
    QTest::newRow("3") << "3" << "Both";
    QTest::newRow("4") << "4" << "";
    QTest::newRow("with a blank") << " 1" << "";
    QTest::newRow("empty") << "" << "";
}

void tst_StatusText::handshakeName()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(::handshakeName(code), name);
}

// Each entry is written as "name asked → taken", entries are joined by ", ", and one closing
// phrase ends the text. An empty list gives an empty string, so nothing is shown.
void tst_StatusText::settingsNotTakenText_data()
{
    using F = Platform::SettingNotTaken;
    QTest::addColumn<QList<F>>("notTaken");
    QTest::addColumn<QString>("text");
    QTest::newRow("everything taken") << QList<F>{} << QString();
    QTest::newRow("data bits and parity")
        << QList<F>{{F::DataBits, u"7"_s, u"8"_s}, {F::Parity, u"E"_s, u"N"_s}}
        << u"ﾃﾞｰﾀ長 7 → 8, ﾊﾟﾘﾃｨｰ E → N をデバイスが受け付けませんでした"_s;
    QTest::newRow("stop bits") << QList<F>{{F::StopBits, u"2"_s, u"1"_s}}
                               << u"ｽﾄｯﾌﾟﾋﾞｯﾄ 2 → 1 をデバイスが受け付けませんでした"_s;
}

void tst_StatusText::settingsNotTakenText()
{
    QFETCH(QList<Platform::SettingNotTaken>, notTaken);
    QFETCH(QString, text);
    QCOMPARE(::settingsNotTakenText(notTaken), text);
}

// shortenedPaths drops leading folders one at a time. Each form starts with an ellipsis and keeps
// the rest of the path; "C:\cfg\a.pkf" gives "…\cfg\a.pkf", then "…\a.pkf". A path with no folder
// to drop gives no forms, and "/x/y/" gives one form whose kept end is just "/".
void tst_StatusText::shortenedPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("forms");
    QTest::addColumn<QString>("keptInView");
    const QString e = QString(QChar(0x2026));
    QTest::newRow("application folder")
        << u"/home/u/.local/share/Pel-Kora/def.pkf"_s
        << QStringList{e + u"/u/.local/share/Pel-Kora/def.pkf"_s, e + u"/.local/share/Pel-Kora/def.pkf"_s,
                       e + u"/share/Pel-Kora/def.pkf"_s, e + u"/Pel-Kora/def.pkf"_s,
                       e + u"/def.pkf"_s}
        << u"/def.pkf"_s;
    QTest::newRow("backslashes") << u"C:\\cfg\\a.pkf"_s
                                 << QStringList{e + u"\\cfg\\a.pkf"_s, e + u"\\a.pkf"_s}
                                 << u"\\a.pkf"_s;
    QTest::newRow("file at the root") << u"/a.pkf"_s << QStringList{} << u"/a.pkf"_s;
    QTest::newRow("bare name") << u"a.pkf"_s << QStringList{} << u"a.pkf"_s;
    QTest::newRow("trailing separator") << u"/x/y/"_s << QStringList{e + u"/y/"_s}
                                        << u"/"_s;
    QTest::newRow("empty") << QString() << QStringList{} << QString();
}

void tst_StatusText::shortenedPaths()
{
    QFETCH(QString, path);
    QFETCH(QStringList, forms);
    QFETCH(QString, keptInView);
    QCOMPARE(::shortenedPaths(path), forms);

    // Panel 2 comes with the same forms after its summary, and keeps the file's name in view.
    AppState state;
    state.flg_CommOpen = 1;
    state.Stng_FileName = path;
    const StatusPanels panels = statusPanels(state, QString());
    // Panel 2 is the summary followed by the full path. Chopping path.size() characters recovers
    // the summary, and the next comparison confirms the panel ends with exactly that path.
    const QString summary = panels.panel2->chopped(path.size());
    QCOMPARE(*panels.panel2, summary + path);
    QCOMPARE(panels.panel2Shorter.size(), forms.size());
    // Each shorter panel must be the same summary plus the matching form, so the display can swap
    // in a shorter one.
    for (qsizetype i = 0; i < forms.size(); ++i)
        QCOMPARE(panels.panel2Shorter[i], summary + forms[i]);
    // panel2KeepEnd counts the characters from the end that must stay visible: the last separator
    // and file name, or the whole name when there is no separator.
    QCOMPARE(panels.panel2->right(panels.panel2KeepEnd), keptInView);
}

QTEST_GUILESS_MAIN(tst_StatusText)
#include "tst_statustext.moc"
