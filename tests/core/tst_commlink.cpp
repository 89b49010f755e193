// The link with no window: opening and closing the port, the receive step into a recording
// text sink and the send step's bytes on the line, over a pseudo-terminal the test plays the
// device on.
#include "core/appstate.h"
#include "core/commlink.h"
#include "core/terminal.h"
#include "core/textsink.h"
#include "platform/appinfo.h"
#include "platform/cp932codec.h"
#include "platform/platformerror.h"
#include "ptydevice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Registered so that QList<SendItem> can serve as a data column in sendStep_data.
Q_DECLARE_METATYPE(SendItem)

namespace {

// Keeps everything the link appends and counts chat echoes, so a test can compare what would have
// been shown.
class RecordingSink final : public TextSink
{
public:
    void appendAtEnd(const QString &text) override { text_ += text; }
    void chatLineEchoed() override { ++echoes; }
    QString text_;
    int echoes = 0;
};

// Gives the CP932 bytes the device writes or is expected to receive for a text.
QByteArray sjis(const QString &text)
{
    return Cp932::encode(text);
}

// Receive steps until `n` characters were taken in all or two seconds have passed.
QString receiveSteps(qsizetype n)
{
    // Holds what each receive step took, joined together; it may hold fewer than n characters if
    // the two seconds run out, so the comparison fails instead of hanging.
    QString taken;
    QElapsedTimer clock;
    clock.start();
    while (taken.size() < n && clock.elapsed() < 2000) {
        QTest::qWait(5);
        // A receive step runs only when the port's input buffer has bytes waiting.
        if (CommLink::app().MSComm1.InBufferCount() > 0) {
            p_RcvStep_sub();
            // Rcv_Data in the shared state holds what the latest step took.
            taken += m_Main1.Rcv_Data;
        }
    }
    return taken;
}

} // namespace

class tst_CommLink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void openAndClose_data();
    void openAndClose();
    void receiveStep_data();
    void receiveStep();
    void receiveWithoutSink();
    void sendStep_data();
    void sendStep();

private:
    // Temporary directory that stands as XDG_DATA_HOME, so data the code under test writes lands
    // there.
    QTemporaryDir m_home;
    CommLink m_link;
    PtyDevice m_device;
    RecordingSink m_sink;
};

void tst_CommLink::initTestCase()
{
    // Set before any test touches the link, so every later lookup of the data directory sees it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
    QVERIFY(m_device.isOpen());
    // Port number 1 is bound to this pseudo-terminal; every test configures port "1".
    QVERIFY(m_device.linkAs(1));
}

void tst_CommLink::init()
{
    // The shared state is reset for each test, so values such as Snd_Term or Snd_Data do not carry
    // over between rows.
    m_Main1 = AppState();
    m_sink = RecordingSink();
    m_link.setTextSink(&m_sink);
}

void tst_CommLink::cleanup()
{
    // The sink is detached before the port is closed; cleanup also runs after a row whose open
    // threw.
    m_link.setTextSink(nullptr);
    m_link.closeQuietly();
}

void tst_CommLink::openAndClose_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("handshake");
    // The baud, stop-bit and flow columns are checked only in rows where this is 0.
    QTest::addColumn<int>("error");       // 0: configured and opened
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("flow");

    QTest::newRow("defaults") << u"1"_s << u"9600,N,8,1"_s << u"0"_s << 0 << 9600 << 1 << 0;
    // The port number " 1 " with blanks around it is accepted, and handshake 2 shows up on the
    // device as flow control 2.
    QTest::newRow("19200, 2 stop bits, RTS/CTS") << u" 1 "_s << u"19200,N,8,2"_s << u"2"_s << 0 << 19200 << 2 << 2;
    QTest::newRow("both handshakes") << u"1"_s << u"4800,E,7,1"_s << u"3"_s << 0 << 4800 << 1 << 3;
    QTest::newRow("port not a number") << u"COM1"_s << u"9600,N,8,1"_s << u"0"_s
                                       << int(Platform::errTypeMismatch) << 0 << 0 << 0;
    QTest::newRow("port too large for its field") << u"70000"_s << u"9600,N,8,1"_s << u"0"_s
                                                  << int(Platform::errOverflow) << 0 << 0 << 0;
    // A full-width space is no blank to the port number: the number is refused as no number,
    // not as one out of range.
    QTest::newRow("port with a full-width space") << u"1\u3000"_s << u"9600,N,8,1"_s << u"0"_s
                                                  << int(Platform::errTypeMismatch) << 0 << 0 << 0;
    QTest::newRow("handshake 9") << u"1"_s << u"9600,N,8,1"_s << u"9"_s
                                 << int(Platform::errInvalidValue) << 0 << 0 << 0;
    QTest::newRow("handshake not a number") << u"1"_s << u"9600,N,8,1"_s << u"x"_s
                                            << int(Platform::errTypeMismatch) << 0 << 0 << 0;
}

void tst_CommLink::openAndClose()
{
    QFETCH(QString, port);
    QFETCH(QString, settings);
    QFETCH(QString, handshake);
    QFETCH(int, error);
    QFETCH(int, baud);
    QFETCH(int, stopBits);
    QFETCH(int, flow);

    // Either configure or open may throw Platform::Error; the catch checks its number, that it has
    // a description and that the port stayed shut.
    try {
        m_link.configure(port, settings, handshake);
        m_link.open();
        // Reached only if neither call threw, so only rows expecting no error pass here.
        QCOMPARE(error, 0);
    } catch (const Platform::Error &e) {
        QCOMPARE(e.number(), error);
        QVERIFY(!e.description().isEmpty());
        QVERIFY(!m_link.MSComm1.PortOpen());
        return;
    }
    QVERIFY(m_link.MSComm1.PortOpen());
    // After a successful open the input buffer size is 3000.
    QCOMPARE(m_link.MSComm1.InBufferSize(), 3000);
    QCOMPARE(m_device.baudRate(), baud);
    QCOMPARE(m_device.stopBits(), stopBits);
    QCOMPARE(m_device.flowControl(), flow);
    m_link.close();
    QVERIFY(!m_link.MSComm1.PortOpen());
}

void tst_CommLink::receiveStep_data()
{
    QTest::addColumn<QByteArrayList>("pieces");   // written by the device, one after another
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("shown");

    // In CP932 the kanji is two bytes; its lead byte goes with the first write and its trail byte
    // with the second, so the step must join them into one character.
    const QByteArray kanji = sjis(u"漢"_s);
    QTest::newRow("double-byte character split between writes")
        << QByteArrayList{"a" + kanji.left(1), kanji.mid(1) + "b"}
        << u"a漢b"_s << u"a漢b"_s;
    // What was taken keeps the line ends as received; what is shown turns a lone CR into CR LF,
    // drops a lone LF and keeps CR LF.
    QTest::newRow("CR, lone LF, CR LF")
        << QByteArrayList{"one\r", "two\nthree\r\n"}
        << u"one\rtwo\nthree\r\n"_s << u"one\r\ntwothree\r\n"_s;
    // The SUB character (0x1A) stays raw in what was taken but is shown as "[EOF]" followed by CR
    // LF.
    QTest::newRow("SUB") << QByteArrayList{"end\x1a", "more"}
                         << u"end\x1amore"_s << u"end[EOF]\r\nmore"_s;
    QTest::newRow("half-width kana") << QByteArrayList{sjis(u"ｶﾅ\r"_s)}
                                     << u"ｶﾅ\r"_s << u"ｶﾅ\r\n"_s;
}

void tst_CommLink::receiveStep()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QString, taken);
    QFETCH(QString, shown);

    m_link.configure(u"1"_s, u"9600,N,8,1"_s, u"0"_s);
    m_link.open();
    QString got;
    for (const QByteArray &piece : pieces) {
        // Each write is left 20 ms to arrive, then at least one character is taken, so the pieces
        // reach separate receive steps.
        QVERIFY(m_device.write(piece));
        QTest::qWait(20);
        got += receiveSteps(1);
    }
    // Takes whatever is still owed; if everything has already been taken, n is 0 and no step runs.
    got += receiveSteps(taken.size() - got.size());
    QCOMPARE(got, taken);
    QCOMPARE(m_sink.text_, shown);
    // Receiving alone never raises a chat echo.
    QCOMPARE(m_sink.echoes, 0);
}

void tst_CommLink::receiveWithoutSink()
{
    // With no sink attached, receive steps still take the data and drain the buffer; 14 is the
    // length of "shown nowhere\r".
    m_link.setTextSink(nullptr);
    m_link.configure(u"1"_s, u"9600,N,8,1"_s, u"0"_s);
    m_link.open();
    QVERIFY(m_device.write("shown nowhere\r"));
    QCOMPARE(receiveSteps(14), u"shown nowhere\r"_s);
    QCOMPARE(m_link.MSComm1.InBufferCount(), 0);
    QVERIFY(m_sink.text_.isEmpty());
}

void tst_CommLink::sendStep_data()
{
    QTest::addColumn<QList<SendItem>>("items");
    QTest::addColumn<int>("sndTerm");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("echo");
    QTest::addColumn<int>("echoes");

    // Items flagged false are direct keys; they are sent without an echo.
    const QList<SendItem> keys{{u"a"_s, false}, {u"\r"_s, false}, {u"b"_s, false}};
    // With Snd_Term 0 the key CR goes out as CR LF; with 1 it goes out as a bare CR.
    QTest::newRow("keys, CR LF") << keys << 0 << QByteArray("a\r\nb") << QString() << 0;
    QTest::newRow("keys, CR") << keys << 1 << QByteArray("a\rb") << QString() << 0;

    // Items flagged true are chat lines; only these two are echoed to the sink, the key x is not,
    // hence two echoes.
    const QList<SendItem> chat{{u"漢字\r"_s, true}, {u"x"_s, false}, {u"ok\r"_s, true}};
    QTest::newRow("chat lines and a key, CR LF")
        << chat << 0 << sjis(u"漢字\r\nxok\r\n"_s) << u"漢字\r\nok\r\n"_s << 2;
    QTest::newRow("chat lines and a key, CR")
        << chat << 1 << sjis(u"漢字\rxok\r"_s) << u"漢字\r\nok\r\n"_s << 2;
    // A settings file may hold 2: CR on the line, and the echo still ends with CR LF.
    QTest::newRow("chat lines and a key, code 2 is CR")
        << chat << 2 << sjis(u"漢字\rxok\r"_s) << u"漢字\r\nok\r\n"_s << 2;
}

void tst_CommLink::sendStep()
{
    QFETCH(QList<SendItem>, items);
    QFETCH(int, sndTerm);
    QFETCH(QByteArray, line);
    QFETCH(QString, echo);
    QFETCH(int, echoes);

    m_link.configure(u"1"_s, u"9600,N,8,1"_s, u"0"_s);
    m_link.open();
    m_Main1.Snd_Term = int16_t(sndTerm);
    m_Main1.Snd_Data = items;
    // A single send step empties the whole queue, putting every item on the line in order.
    p_SndStep_sub();
    QVERIFY(m_Main1.Snd_Data.isEmpty());
    // Exactly the expected bytes must arrive, and nothing more within the following 50 ms.
    QCOMPARE(m_device.readUntil(line.size()), line);
    QCOMPARE(m_device.readFor(50), QByteArray());
    QCOMPARE(m_sink.text_, echo);
    QCOMPARE(m_sink.echoes, echoes);
}

QTEST_GUILESS_MAIN(tst_CommLink)
#include "tst_commlink.moc"
