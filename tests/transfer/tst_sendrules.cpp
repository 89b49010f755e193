// The window-free rules of file send and send selection.

#include "transfer/sendrules.h"

#include "platform/cp932codec.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Registers SendLineEnd with Qt's meta-type system, so that lineTextBytes_data can hold it in a
// column and lineTextBytes can QFETCH it.
Q_DECLARE_METATYPE(SendLineEnd)

class tst_SendRules : public QObject
{
    Q_OBJECT
private slots:
    void lineText_data();
    void lineText();
    void lineTextModes_data();
    void lineTextModes();
    void lineTextBytes_data();
    void lineTextBytes();
    void selLimit_data();
    void selLimit();
    void selLimitInvalidText_data();
    void selLimitInvalidText();
    void selTooManyText();
    void progressText_data();
    void progressText();
};

// Uses the numeric Snd_Term form. With 0 the block passes unchanged. With 1 each CR LF becomes CR,
// every other LF is dropped, and lone CRs stay. For example, "\na\n\nb" with 1 gives "ab".
void tst_SendRules::lineText_data()
{
    QTest::addColumn<QString>("block");
    QTest::addColumn<int>("sndTerm");
    QTest::addColumn<QString>("line");

    QTest::newRow("CR LF kept") << "a\r\nb\r\n" << 0 << "a\r\nb\r\n";
    QTest::newRow("CR LF to CR") << "a\r\nb\r\n" << 1 << "a\rb\r";
    QTest::newRow("lone LF removed") << "\na\n\nb" << 1 << "ab";
    QTest::newRow("lone CR kept") << "a\rb" << 1 << "a\rb";
    QTest::newRow("only LF") << "\n\n" << 1 << "";
    QTest::newRow("empty") << "" << 1 << "";
    QTest::newRow("other characters untouched") << u"あ\n\x1A\t"_s << 1 << u"あ\x1A\t"_s;
}

void tst_SendRules::lineText()
{
    QFETCH(QString, block);
    QFETCH(int, sndTerm);
    QFETCH(QString, line);
    QCOMPARE(sndLineText(block, int16_t(sndTerm)), line);
}

// Each row gives one block and its expected text in all three modes. The Lf column mirrors the Cr
// rule: CR LF becomes LF and lone CRs are dropped, so "a\rb\r" gives "ab".
void tst_SendRules::lineTextModes_data()
{
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("crlf");
    QTest::addColumn<QString>("cr");
    QTest::addColumn<QString>("lf");

    QTest::newRow("CR LF lines") << u"a\r\nb\r\n"_s << u"a\r\nb\r\n"_s << u"a\rb\r"_s << u"a\nb\n"_s;
    QTest::newRow("lone CR") << u"a\rb\r"_s << u"a\rb\r"_s << u"a\rb\r"_s << u"ab"_s;
    QTest::newRow("lone LF") << u"a\nb\n"_s << u"a\nb\n"_s << u"ab"_s << u"a\nb\n"_s;
    QTest::newRow("LF then CR") << u"a\n\rb"_s << u"a\n\rb"_s << u"a\rb"_s << u"a\nb"_s;
    QTest::newRow("no line end") << u"abc"_s << u"abc"_s << u"abc"_s << u"abc"_s;
    // In Lf mode, a CR at the block's end is dropped at once rather than kept for an LF that may
    // start the next block. The split check in lineTextModes depends on this.
    QTest::newRow("block ends between CR and LF") << u"abc\r"_s << u"abc\r"_s << u"abc\r"_s << u"abc"_s;
    // In Cr mode, an LF at the block's start is removed even when it is the second half of a pair
    // begun in the previous block.
    QTest::newRow("block starts with the LF of a pair") << u"\nabc"_s << u"\nabc"_s << u"abc"_s << u"\nabc"_s;
    QTest::newRow("double-byte characters next to line ends")
        << u"ソ\r\n表\r\n"_s << u"ソ\r\n表\r\n"_s << u"ソ\r表\r"_s << u"ソ\n表\n"_s;
    QTest::newRow("other control characters untouched")
        << u"\x1A\t\b\r\n"_s << u"\x1A\t\b\r\n"_s << u"\x1A\t\b\r"_s << u"\x1A\t\b\n"_s;
    QTest::newRow("empty") << QString() << QString() << QString() << QString();
}

void tst_SendRules::lineTextModes()
{
    QFETCH(QString, block);
    QFETCH(QString, crlf);
    QFETCH(QString, cr);
    QFETCH(QString, lf);
    QCOMPARE(sndLineText(block, SendLineEnd::CrLf), crlf);
    QCOMPARE(sndLineText(block, SendLineEnd::Cr), cr);
    QCOMPARE(sndLineText(block, SendLineEnd::Lf), lf);
    // The two specified modes are the Snd_Term rule.
    QCOMPARE(sndLineText(block, int16_t(0)), crlf);
    QCOMPARE(sndLineText(block, int16_t(1)), cr);
    // Blocks end anywhere, a CR LF pair's two halves included: cut at every place, the two
    // blocks give what the whole gives.
    for (qsizetype cut = 0; cut <= block.size(); ++cut) {
        // The cut runs from 0 to size inclusive, so an empty head and an empty tail are both
        // tried. For example, "a\r\nb" cut at 2 gives "a\r" and "\nb"; in Cr mode these give "a\r"
        // and "b", which join to "a\rb", the same as the whole block.
        const QString head = block.left(cut);
        const QString tail = block.mid(cut);
        for (const SendLineEnd end : {SendLineEnd::CrLf, SendLineEnd::Cr, SendLineEnd::Lf})
            QCOMPARE(sndLineText(head, end) + sndLineText(tail, end), sndLineText(block, end));
    }
}

// Tests the rule on the bytes the port receives: the file is decoded, converted and encoded again,
// so every non-line-end byte must survive the round trip through Cp932.
void tst_SendRules::lineTextBytes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<SendLineEnd>("end");
    QTest::addColumn<QByteArray>("line");

    // Trail bytes 0x5C (ソ, 表) and a character mapped twice keep their pairs.
    QTest::newRow("LF") << QByteArray("\x83\x5C\r\n\x95\x5C\r\n\x87\x90\r\n") << SendLineEnd::Lf
                        << QByteArray("\x83\x5C\n\x95\x5C\n\x87\x90\n");
    QTest::newRow("CR") << QByteArray("\x83\x5C\r\n\x95\x5C\r\n\x87\x90\r\n") << SendLineEnd::Cr
                        << QByteArray("\x83\x5C\r\x95\x5C\r\x87\x90\r");
    QTest::newRow("CR LF") << QByteArray("\x83\x5C\r\n\x95\x5C\r\n\x87\x90\r\n") << SendLineEnd::CrLf
                           << QByteArray("\x83\x5C\r\n\x95\x5C\r\n\x87\x90\r\n");
    // Bytes that are not CP932 text pass as they are.
    QTest::newRow("invalid bytes, LF") << QByteArray("\x80\r\n\xFF\r") << SendLineEnd::Lf << QByteArray("\x80\n\xFF");
}

void tst_SendRules::lineTextBytes()
{
    QFETCH(QByteArray, file);
    QFETCH(SendLineEnd, end);
    QFETCH(QByteArray, line);
    // The comparison is on bytes. For "\x80\r\n\xFF\r" with Lf, the CR LF becomes LF and the final
    // lone CR is dropped, leaving "\x80\n\xFF".
    QCOMPARE(Cp932::encode(sndLineText(Cp932::decode(file), end)), line);
}

// A stored value counts as valid only when it is a whole decimal int, with an optional sign and
// blanks around it. Anything else, including a value past 2147483647, gives valid false with limit
// 256.
void tst_SendRules::selLimit_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("valid");

    QTest::newRow("default") << "256" << 256 << true;
    QTest::newRow("zero") << "0" << 0 << true;
    QTest::newRow("blanks around") << "  1000 " << 1000 << true;
    QTest::newRow("plus sign") << "+12" << 12 << true;
    // The sign does not matter for validity: "-1" is valid and its limit stays -1.
    QTest::newRow("negative") << "-1" << -1 << true;
    QTest::newRow("largest") << "2147483647" << 2147483647 << true;
    QTest::newRow("too large") << "2147483648" << 256 << false;
    QTest::newRow("far too large") << "99999999999999999999999" << 256 << false;
    QTest::newRow("letters") << "abc" << 256 << false;
    QTest::newRow("digits then letters") << "12a" << 256 << false;
    QTest::newRow("decimal point") << "1.5" << 256 << false;
    QTest::newRow("empty") << "" << 256 << false;
    QTest::newRow("sign alone") << "-" << 256 << false;
    // Full-width digits are rejected, just as letters are.
    QTest::newRow("full-width digits") << u"２５６"_s << 256 << false;
}

void tst_SendRules::selLimit()
{
    QFETCH(QString, stored);
    QFETCH(int, limit);
    QFETCH(bool, valid);
    const SndSelLimit got = sndSelLimit(stored);
    QCOMPARE(got.limit, limit);
    QCOMPARE(got.valid, valid);
}

// The message quotes the stored text as given and says whether it is not a number or too large.
// The fallback sentence follows after a CR.
void tst_SendRules::selLimitInvalidText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("text");

    const QString fallback = u"既定値の 256 文字を上限として送信します。"_s;
    QTest::newRow("not a number") << "abc" << u"送信文字数の上限 \"abc\" は数値ではありません。\r"_s + fallback;
    QTest::newRow("empty") << "" << u"送信文字数の上限 \"\" は数値ではありません。\r"_s + fallback;
    QTest::newRow("too large") << "2147483648"
                               << u"送信文字数の上限 \"2147483648\" は大きすぎて数値として扱えません。\r"_s + fallback;
    // A runaway value is shortened to fit the box.
    QTest::newRow("long value") << QString(1000, u'x')
                                << u"送信文字数の上限 \""_s + QString(63, u'x') + QChar(0x2026)
                                       + u"\" は数値ではありません。\r"_s + fallback;
}

void tst_SendRules::selLimitInvalidText()
{
    QFETCH(QString, stored);
    QFETCH(QString, text);
    QCOMPARE(sndSelLimitInvalidText(stored), text);
}

// The limit appears exactly as the string passed in. No parsing takes place here.
void tst_SendRules::selTooManyText()
{
    QCOMPARE(sndSelTooManyText(u"256"_s),
             u"選択した文字数が多すぎます。\r     選択文字数 > 256文字"_s);
}

// The percentage is sent*100/total rounded down and capped at 100, and an empty total shows 100%.
// For example, 12000*100/1000000 = 1.2 gives 1%. The rate appears only when elapsed is above zero.
void tst_SendRules::progressText_data()
{
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QString>("text");

    QTest::newRow("start") << qint64(0) << qint64(10000) << qint64(0) << u"ﾌｧｲﾙ送信 0 / 10000 ﾊﾞｲﾄ (0%)"_s;
    QTest::newRow("bytes per second") << qint64(500) << qint64(1000) << qint64(1000)
                                      << u"ﾌｧｲﾙ送信 500 / 1000 ﾊﾞｲﾄ (50%)  500 ﾊﾞｲﾄ/秒"_s;
    // The rate is 12000 bytes in 1000 ms, which is 12000 bytes a second. Divided by 1024 that is
    // 11.72, shown as "11.7 KB/秒".
    QTest::newRow("kilobytes per second, percentage rounded down") << qint64(12000) << qint64(1000000) << qint64(1000)
                                      << u"ﾌｧｲﾙ送信 12000 / 1000000 ﾊﾞｲﾄ (1%)  11.7 KB/秒"_s;
    // The rate is 10485760 bytes in 2000 ms, which is 5242880 bytes a second. Divided by 1024*1024
    // that is 5.0 MB, while 500 bytes a second (the row above) stays in bytes.
    QTest::newRow("megabytes per second") << qint64(10485760) << qint64(10485760) << qint64(2000)
                                          << u"ﾌｧｲﾙ送信 10485760 / 10485760 ﾊﾞｲﾄ (100%)  5.0 MB/秒"_s;
    QTest::newRow("empty file") << qint64(0) << qint64(0) << qint64(5) << u"ﾌｧｲﾙ送信 0 / 0 ﾊﾞｲﾄ (100%)  0 ﾊﾞｲﾄ/秒"_s;
    // A file that grew while it was sent never shows more than 100 %.
    QTest::newRow("file grew") << qint64(300) << qint64(200) << qint64(0) << u"ﾌｧｲﾙ送信 300 / 200 ﾊﾞｲﾄ (100%)"_s;
}

void tst_SendRules::progressText()
{
    QFETCH(qint64, sent);
    QFETCH(qint64, total);
    QFETCH(qint64, elapsedMs);
    QFETCH(QString, text);
    QCOMPARE(sendProgressText(sent, total, elapsedMs), text);
}

// No application object is created, because these rules use no windows or event loop.
QTEST_APPLESS_MAIN(tst_SendRules)
#include "tst_sendrules.moc"
