// The receive translation and the send terminator rule, then the terminal over a pseudo-terminal.
#include "core/terminal.h"

#include <QTest>

class tst_Terminal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void receiveTranslation_data();
    void receiveTranslation();
    void sendTerminator_data();
    void sendTerminator();
};

void tst_Terminal::receiveTranslation_data()
{
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("shown");
    QTest::newRow("CR LF is one break") << "abc\r\ndef" << "abc\r\ndef";
    QTest::newRow("lone LF dropped") << "abc\ndef" << "abcdef";
    QTest::newRow("lone CR is a break") << "abc\rdef" << "abc\r\ndef";
    QTest::newRow("SUB shows [EOF]") << QStringLiteral("\x1a") << "[EOF]\r\n";
    QTest::newRow("SUB then text") << QStringLiteral("end\x1amore") << "end[EOF]\r\nmore";
    QTest::newRow("LF CR") << "a\n\rb" << "a\r\nb";
    QTest::newRow("Japanese") << QString::fromUtf8("日本語ｶﾅ\r\n") << QString::fromUtf8("日本語ｶﾅ\r\n");
    QTest::newRow("placeholder bytes pass") << QString(QChar(0xF7FF)) + "\r" << QString(QChar(0xF7FF)) + "\r\n";
    QTest::newRow("empty") << "" << "";
}

void tst_Terminal::receiveTranslation()
{
    QFETCH(QString, received);
    QFETCH(QString, shown);
    QCOMPARE(p_RcvTranslate(received), shown);
}

void tst_Terminal::sendTerminator_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sndTerm");
    QTest::addColumn<QString>("sent");
    QTest::newRow("line, CR LF") << "AT\r" << 0 << "AT\r\n";
    QTest::newRow("line, CR") << "AT\r" << 1 << "AT\r";
    QTest::newRow("first CR not last") << "A\rB\r" << 0 << "A\rB\r";
    QTest::newRow("first CR not last, CR") << "A\rB\r" << 1 << "A\rB\r";
    QTest::newRow("empty chat line") << "\r" << 0 << "\r\n";
    QTest::newRow("empty chat line, CR") << "\r" << 1 << "\r";
    QTest::newRow("single key") << "a" << 0 << "a";
    QTest::newRow("backspace") << "\b" << 0 << "\b";
}

void tst_Terminal::sendTerminator()
{
    QFETCH(QString, text);
    QFETCH(int, sndTerm);
    QFETCH(QString, sent);
    QCOMPARE(p_SndTerminate(text, sndTerm), sent);
}

QTEST_MAIN(tst_Terminal)
#include "tst_terminal.moc"
