// The line end of a chat line and of direct-send keys in the three modes, the chat echo, and
// the stored values each mode comes from.
#include "core/lineends.h"

#include "core/terminal.h"
#include "platform/cp932codec.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(SendLineEnd)

class tst_LineEnds : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fromSettings_data();
    void fromSettings();
    void terminate_data();
    void terminate();
    void bytesOnLine_data();
    void bytesOnLine();
    void chatEcho_data();
    void chatEcho();
};

void tst_LineEnds::fromSettings_data()
{
    QTest::addColumn<int>("sndTerm");
    QTest::addColumn<bool>("txLineEndLf");
    QTest::addColumn<SendLineEnd>("end");

    QTest::newRow("0: CR LF") << 0 << false << SendLineEnd::CrLf;
    QTest::newRow("1: CR") << 1 << false << SendLineEnd::Cr;
    QTest::newRow("1 and tx_line_end=lf: LF") << 1 << true << SendLineEnd::Lf;
    // Every code but 0 is CR, so the extra line refines any of them.
    QTest::newRow("other digit: CR") << 7 << false << SendLineEnd::Cr;
    QTest::newRow("other digit and tx_line_end=lf: LF") << 7 << true << SendLineEnd::Lf;
    // The specified line wins: a CR LF file with the extra line stays CR LF.
    QTest::newRow("0 and tx_line_end=lf: CR LF") << 0 << true << SendLineEnd::CrLf;
}

void tst_LineEnds::fromSettings()
{
    QFETCH(int, sndTerm);
    QFETCH(bool, txLineEndLf);
    QFETCH(SendLineEnd, end);
    QCOMPARE(sendLineEnd(sndTerm, txLineEndLf), end);
}

void tst_LineEnds::terminate_data()
{
    // What the monitor queues (a chat line and the input method's line end in CR, a key is
    // itself) and what goes out in each mode.
    QTest::addColumn<QString>("queued");
    QTest::addColumn<QString>("crlf");
    QTest::addColumn<QString>("cr");
    QTest::addColumn<QString>("lf");

    QTest::newRow("chat line") << u"AT\r"_s << u"AT\r\n"_s << u"AT\r"_s << u"AT\n"_s;
    QTest::newRow("Enter key, empty chat line") << u"\r"_s << u"\r\n"_s << u"\r"_s << u"\n"_s;
    QTest::newRow("input method's line")
        << u"日本語\r"_s << u"日本語\r\n"_s << u"日本語\r"_s << u"日本語\n"_s;
    // ソ and 表 have 0x5C (a backslash) as their trail byte.
    QTest::newRow("double-byte character before the line end")
        << u"ソ表\r"_s << u"ソ表\r\n"_s << u"ソ表\r"_s << u"ソ表\n"_s;
    QTest::newRow("half-width katakana") << u"ｱｲ\r"_s << u"ｱｲ\r\n"_s << u"ｱｲ\r"_s << u"ｱｲ\n"_s;
    QTest::newRow("single key") << u"a"_s << u"a"_s << u"a"_s << u"a"_s;
    QTest::newRow("double-byte key") << u"あ"_s << u"あ"_s << u"あ"_s << u"あ"_s;
    QTest::newRow("backspace") << u"\b"_s << u"\b"_s << u"\b"_s << u"\b"_s;
    QTest::newRow("Ctrl+J is sent as itself") << u"\n"_s << u"\n"_s << u"\n"_s << u"\n"_s;
    QTest::newRow("text without CR") << u"AT"_s << u"AT"_s << u"AT"_s << u"AT"_s;
    // A CR before the end: no line end of the program's, the text goes out as it stands.
    QTest::newRow("first CR not last") << u"A\rB\r"_s << u"A\rB\r"_s << u"A\rB\r"_s << u"A\rB\r"_s;
    QTest::newRow("CR inside") << u"A\rB"_s << u"A\rB"_s << u"A\rB"_s << u"A\rB"_s;
    QTest::newRow("CR LF already there") << u"AT\r\n"_s << u"AT\r\n"_s << u"AT\r\n"_s << u"AT\r\n"_s;
    QTest::newRow("LF then CR") << u"AT\n\r"_s << u"AT\n\r\n"_s << u"AT\n\r"_s << u"AT\n\n"_s;
    QTest::newRow("empty") << QString() << QString() << QString() << QString();
}

void tst_LineEnds::terminate()
{
    QFETCH(QString, queued);
    QFETCH(QString, crlf);
    QFETCH(QString, cr);
    QFETCH(QString, lf);
    QCOMPARE(sndTerminate(queued, SendLineEnd::CrLf), crlf);
    QCOMPARE(sndTerminate(queued, SendLineEnd::Cr), cr);
    QCOMPARE(sndTerminate(queued, SendLineEnd::Lf), lf);
    // The two specified modes are the send step's rule, byte for byte.
    QCOMPARE(sndTerminate(queued, SendLineEnd::CrLf), p_SndTerminate(queued, 0));
    QCOMPARE(sndTerminate(queued, SendLineEnd::Cr), p_SndTerminate(queued, 1));
}

void tst_LineEnds::bytesOnLine_data()
{
    QTest::addColumn<QString>("queued");
    QTest::addColumn<SendLineEnd>("end");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("ソ, LF") << u"ソ\r"_s << SendLineEnd::Lf << QByteArray("\x83\x5C\n");
    QTest::newRow("表, CR LF") << u"表\r"_s << SendLineEnd::CrLf << QByteArray("\x95\x5C\r\n");
    QTest::newRow("ｱ, CR") << u"ｱ\r"_s << SendLineEnd::Cr << QByteArray("\xB1\r");
    // A character CP932 maps twice keeps its own pair next to the line end.
    QTest::newRow("second pair of a duplicate, LF")
        << Cp932::decode("\x87\x90\r") << SendLineEnd::Lf << QByteArray("\x87\x90\n");
    QTest::newRow("invalid byte kept, LF") << Cp932::decode("\x80\r") << SendLineEnd::Lf << QByteArray("\x80\n");
}

void tst_LineEnds::bytesOnLine()
{
    QFETCH(QString, queued);
    QFETCH(SendLineEnd, end);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Cp932::encode(sndTerminate(queued, end)), bytes);
}

void tst_LineEnds::chatEcho_data()
{
    QTest::addColumn<QString>("queued");
    QTest::addColumn<QString>("crlf");
    QTest::addColumn<QString>("cr");
    QTest::addColumn<QString>("lf");

    QTest::newRow("line") << u"AT\r"_s << u"AT\r\n"_s << u"AT\r\n"_s << u"AT\r\n"_s;
    QTest::newRow("empty line") << u"\r"_s << u"\r\n"_s << u"\r\n"_s << u"\r\n"_s;
    QTest::newRow("Japanese") << u"ソ表\r"_s << u"ソ表\r\n"_s << u"ソ表\r\n"_s << u"ソ表\r\n"_s;
    // The CR LF echo is what was sent, which has no line end of its own here.
    QTest::newRow("first CR not last") << u"A\rB\r"_s << u"A\rB\r"_s << u"A\rB\r\n"_s << u"A\rB\r\n"_s;
}

void tst_LineEnds::chatEcho()
{
    QFETCH(QString, queued);
    QFETCH(QString, crlf);
    QFETCH(QString, cr);
    QFETCH(QString, lf);
    QCOMPARE(chatEchoText(queued, SendLineEnd::CrLf), crlf);
    QCOMPARE(chatEchoText(queued, SendLineEnd::Cr), cr);
    QCOMPARE(chatEchoText(queued, SendLineEnd::Lf), lf);
    // The echo the send step gives for Snd_Term 0 and 1: what was sent, with LF after it for CR.
    QCOMPARE(chatEchoText(queued, SendLineEnd::CrLf), p_SndTerminate(queued, 0));
    QCOMPARE(chatEchoText(queued, SendLineEnd::Cr), p_SndTerminate(queued, 1) + u'\n');
}

QTEST_GUILESS_MAIN(tst_LineEnds)
#include "tst_lineends.moc"
