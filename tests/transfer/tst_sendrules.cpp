// The window-free rules of file send and send selection.

#include "transfer/sendrules.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_SendRules : public QObject
{
    Q_OBJECT
private slots:
    void lineText_data();
    void lineText();
    void selLimit_data();
    void selLimit();
    void selLimitInvalidText_data();
    void selLimitInvalidText();
    void selTooManyText();
    void progressText_data();
    void progressText();
};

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

void tst_SendRules::selLimit_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("valid");

    QTest::newRow("default") << "256" << 256 << true;
    QTest::newRow("zero") << "0" << 0 << true;
    QTest::newRow("blanks around") << "  1000 " << 1000 << true;
    QTest::newRow("plus sign") << "+12" << 12 << true;
    QTest::newRow("negative") << "-1" << -1 << true;
    QTest::newRow("largest") << "2147483647" << 2147483647 << true;
    QTest::newRow("too large") << "2147483648" << 256 << false;
    QTest::newRow("far too large") << "99999999999999999999999" << 256 << false;
    QTest::newRow("letters") << "abc" << 256 << false;
    QTest::newRow("digits then letters") << "12a" << 256 << false;
    QTest::newRow("decimal point") << "1.5" << 256 << false;
    QTest::newRow("empty") << "" << 256 << false;
    QTest::newRow("sign alone") << "-" << 256 << false;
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

void tst_SendRules::selTooManyText()
{
    QCOMPARE(sndSelTooManyText(u"256"_s),
             u"選択した文字数が多すぎます。\r     選択文字数 > 256文字"_s);
}

void tst_SendRules::progressText_data()
{
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QString>("text");

    QTest::newRow("start") << qint64(0) << qint64(10000) << qint64(0) << u"ﾌｧｲﾙ送信 0 / 10000 ﾊﾞｲﾄ (0%)"_s;
    QTest::newRow("bytes per second") << qint64(500) << qint64(1000) << qint64(1000)
                                      << u"ﾌｧｲﾙ送信 500 / 1000 ﾊﾞｲﾄ (50%)  500 ﾊﾞｲﾄ/秒"_s;
    QTest::newRow("kilobytes per second, percentage rounded down") << qint64(12000) << qint64(1000000) << qint64(1000)
                                      << u"ﾌｧｲﾙ送信 12000 / 1000000 ﾊﾞｲﾄ (1%)  11.7 KB/秒"_s;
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

QTEST_APPLESS_MAIN(tst_SendRules)
#include "tst_sendrules.moc"
