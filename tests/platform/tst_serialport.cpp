// The serial-port control against a real pseudo-terminal that plays the device.

#include "platform/appinfo.h"
#include "platform/cp932codec.h"
#include "platform/platformerror.h"
#include "platform/serialport.h"
#include "platform/yield.h"
#include "ptydevice.h"
#include "testhelpers.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using Platform::MSComm;
using Platform::ModemLine;
using Platform::ModemLineResult;
using Platform::ModemLineSet;
using Platform::ModemLink;
using namespace Qt::StringLiterals;

namespace {

// The failure `action` throws; number 0 when it throws none.
Platform::Error failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Platform::Error &e) {
        return e;
    }
    return Platform::Error(0, u"no failure"_s);
}

// Set in the child process of busyInAnotherProcess, which holds the port for its parent.
const char *const holdPortVariable = "PELKORA_TEST_HOLD_PORT";

} // namespace

class tst_SerialPort : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void settings_data();
    void settings();
    void propertiesRejectOutOfRange();
    void devicePathFollowsLink();
    void settingsReachOpenDevice_data();
    void settingsReachOpenDevice();
    void settingsNotTakenAreReadBack_data();
    void settingsNotTakenAreReadBack();
    void exchangesBytesBothWays();
    void splitDoubleByteCharacterStaysWhole();
    void longStreamArrivesWhole();
    void outBufferCountFollowsUnsentBytes();
    void inBufferCountZeroDiscards();
    void pushedBackTextComesFirst();
    void operationsNeedOpenPort();
    void missingDevice();
    void unopenableDeviceIsDescribed_data();
    void unopenableDeviceIsDescribed();
    void openingTwiceFails();
    void busyInSameProcess();
    void busyInAnotherProcess();
    void holdPortForOtherProcess();
    void vanishedDevice();
    void lossReportedOnceByFirstOperation_data();
    void lossReportedOnceByFirstOperation();
    void reopenAfterLoss();
    void forbiddenDeviceSaysHowToJoinDialout();
    void modemLinesWithoutHardware_data();
    void modemLinesWithoutHardware();
    void linesAtOpenAgainAfterReopen();
    void breakHoldsOutputUntilItEnds();
    void breakEndsWithTheLink_data();
    void breakEndsWithTheLink();

private:
    QTemporaryDir m_home;
};

void tst_SerialPort::initTestCase()
{
    // A private application folder for the port links; the helper child shares its parent's.
    if (!qEnvironmentVariableIsSet(holdPortVariable)) {
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
    }
    QVERIFY(App::folder().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
}

void tst_SerialPort::settings_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("failure");   // empty: accepted

    QTest::newRow("default") << "9600,N,8,1" << "";
    QTest::newRow("even 7 2") << "115200,E,7,2" << "";
    QTest::newRow("odd 5 1.5") << "300,O,5,1.5" << "";
    QTest::newRow("mark lower case") << "50,m,6,1" << "";
    QTest::newRow("space") << "4000000,S,8,2" << "";
    QTest::newRow("classic 14400") << "14400,n,8,1" << "";
    QTest::newRow("classic 256000") << "256000,N,8,1" << "";

    QTest::newRow("three fields") << "9600,N,8" << u"通信設定 \"9600,N,8\" の項目の数が正しくありません。"_s;
    QTest::newRow("five fields") << "9600,N,8,1,1" << u"通信設定 \"9600,N,8,1,1\" の項目の数が正しくありません。"_s;
    QTest::newRow("empty") << "" << u"通信設定 \"\" の項目の数が正しくありません。"_s;
    QTest::newRow("empty field") << "9600,,8,1" << u"通信設定 \"9600,,8,1\" に空の項目があります。"_s;
    QTest::newRow("baud 9601") << "9601,N,8,1" << u"ﾎﾞｰﾚｰﾄ 9601 は使用できません。"_s;
    QTest::newRow("baud 0") << "0,N,8,1" << u"ﾎﾞｰﾚｰﾄ 0 は使用できません。"_s;
    QTest::newRow("baud negative") << "-9600,N,8,1" << u"ﾎﾞｰﾚｰﾄ -9600 は使用できません。"_s;
    QTest::newRow("baud letters") << "fast,N,8,1" << u"ﾎﾞｰﾚｰﾄ fast は使用できません。"_s;
    QTest::newRow("baud with space") << " 9600,N,8,1" << u"ﾎﾞｰﾚｰﾄ  9600 は使用できません。"_s;
    QTest::newRow("parity X") << "9600,X,8,1" << u"ﾊﾟﾘﾃｨｰ X は使用できません。"_s;
    QTest::newRow("parity word") << "9600,None,8,1" << u"ﾊﾟﾘﾃｨｰ None は使用できません。"_s;
    QTest::newRow("data 9") << "9600,N,9,1" << u"ﾃﾞｰﾀ長 9 は使用できません。"_s;
    QTest::newRow("data 4") << "9600,N,4,1" << u"ﾃﾞｰﾀ長 4 は使用できません。"_s;
    QTest::newRow("stop 3") << "9600,N,8,3" << u"ｽﾄｯﾌﾟﾋﾞｯﾄ 3 は使用できません。"_s;
    QTest::newRow("stop 1.0") << "9600,N,8,1.0" << u"ｽﾄｯﾌﾟﾋﾞｯﾄ 1.0 は使用できません。"_s;
}

void tst_SerialPort::settings()
{
    QFETCH(QString, settings);
    QFETCH(QString, failure);

    MSComm port;
    const Platform::Error e = failureOf([&] { port.setSettings(settings); });
    if (failure.isEmpty()) {
        QCOMPARE(e.number(), 0);
        QCOMPARE(port.Settings(), settings);
    } else {
        QCOMPARE(e.number(), int(Platform::errInvalidValue));
        QCOMPARE(e.description(), failure);
        QCOMPARE(port.Settings(), u"9600,N,8,1"_s);
    }
}

void tst_SerialPort::propertiesRejectOutOfRange()
{
    MSComm port;
    struct Case
    {
        std::function<void()> set;
        QString failure;
    } cases[] = {
        {[&] { port.setCommPort(0); }, u"ﾎﾟｰﾄ番号 0 は使用できません。"_s},
        {[&] { port.setCommPort(256); }, u"ﾎﾟｰﾄ番号 256 は使用できません。"_s},
        {[&] { port.setHandshaking(4); }, u"ﾊﾝﾄﾞｼｪｲｸ 4 は使用できません。"_s},
        {[&] { port.setHandshaking(-1); }, u"ﾊﾝﾄﾞｼｪｲｸ -1 は使用できません。"_s},
    };
    for (const Case &c : cases) {
        const Platform::Error e = failureOf(c.set);
        QCOMPARE(e.number(), int(Platform::errInvalidValue));
        QCOMPARE(e.description(), c.failure);
    }
    QCOMPARE(port.CommPort(), 1);
    QCOMPARE(port.Handshaking(), 0);

    port.setCommPort(255);
    port.setHandshaking(3);
    QCOMPARE(port.CommPort(), 255);
    QCOMPARE(port.Handshaking(), 3);

    // The port number stays while the port is open.
    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    QVERIFY(device.linkAs(1));
    port.setCommPort(1);
    port.setPortOpen(true);
    const Platform::Error e = failureOf([&] { port.setCommPort(2); });
    QCOMPARE(e.number(), int(Platform::errInvalidValue));
    QCOMPARE(e.description(), u"ﾎﾟｰﾄを開いている間はﾎﾟｰﾄ番号を変更できません。"_s);
    QCOMPARE(port.CommPort(), 1);
}

void tst_SerialPort::devicePathFollowsLink()
{
    QFile::remove(QDir(App::folder()).filePath(u"ports/COM10"_s));
    QCOMPARE(MSComm::devicePathFor(10), u"/dev/ttyS9"_s);

    // A link to a link (as under /dev/serial/by-id) comes out as the device itself.
    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    const QString middle = QDir(m_home.path()).filePath(u"by-id-adapter"_s);
    QFile::remove(middle);
    QVERIFY(QFile::link(device.slavePath(), middle));
    QVERIFY(PtyDevice::linkPort(10, middle));
    QCOMPARE(MSComm::devicePathFor(10), device.slavePath());
}

void tst_SerialPort::settingsReachOpenDevice_data()
{
    // A pseudo-terminal keeps the baud rate, stop bits and flow control it is given (its data
    // bits and parity are fixed), so those show whether the settings reached the device.
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("flow");

    QTest::newRow("default") << "9600,N,8,1" << 0 << 9600 << 1 << 0;
    QTest::newRow("even 7 2 xon") << "115200,e,7,2" << 1 << 115200 << 2 << 1;
    QTest::newRow("odd 5 rts") << "300,O,5,1" << 2 << 300 << 1 << 2;
    QTest::newRow("1.5 stop as 2, both") << "4800,N,6,1.5" << 3 << 4800 << 2 << 3;
    QTest::newRow("mark") << "50,M,8,2" << 0 << 50 << 2 << 0;
    QTest::newRow("space") << "4000000,S,7,1" << 0 << 4000000 << 1 << 0;
}

void tst_SerialPort::settingsReachOpenDevice()
{
    QFETCH(QString, settings);
    QFETCH(int, handshaking);
    QFETCH(int, baud);
    QFETCH(int, stop);
    QFETCH(int, flow);

    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    QVERIFY(device.linkAs(1));
    const auto lineIs = [&](int b, int s, int f) {
        return device.baudRate() == b && device.stopBits() == s && device.flowControl() == f;
    };

    // Given before the open ...
    MSComm port;
    port.setCommPort(1);
    port.setSettings(settings);
    port.setHandshaking(handshaking);
    port.setPortOpen(true);
    QVERIFY(lineIs(baud, stop, flow));

    // ... and while open, where they take effect at once.
    port.setSettings(u"2400,N,8,1"_s);
    port.setHandshaking(0);
    QVERIFY(lineIs(2400, 1, 0));
    port.setSettings(settings);
    port.setHandshaking(handshaking);
    QVERIFY(lineIs(baud, stop, flow));

    // A new speed keeps the flow control (Qt rewrites the whole line for it).
    port.setSettings(u"2400,N,8,1"_s);
    QVERIFY(lineIs(2400, 1, flow));
    port.setSettings(settings);
    QVERIFY(lineIs(baud, stop, flow));

    // A rejected string leaves the line as it was.
    QCOMPARE(failureOf([&] { port.setSettings(u"9600,N,8"_s); }).number(), int(Platform::errInvalidValue));
    QVERIFY(lineIs(baud, stop, flow));
    QCOMPARE(port.Settings(), settings);
}

void tst_SerialPort::settingsNotTakenAreReadBack_data()
{
    // A pseudo-terminal takes any speed and stop bits but keeps 8 data bits without parity,
    // as many USB adapters keep their own framing.
    using F = Platform::SettingNotTaken;
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QList<F>>("notTaken");

    QTest::newRow("all taken") << "9600,N,8,1" << QList<F>{};
    QTest::newRow("two stop bits are taken") << "19200,n,8,2" << QList<F>{};
    QTest::newRow("1.5 stop bits go out as 2") << "4800,N,8,1.5" << QList<F>{};
    QTest::newRow("7 bits, even parity")
        << "9600,E,7,2" << QList<F>{{F::DataBits, u"7"_s, u"8"_s}, {F::Parity, u"E"_s, u"N"_s}};
    QTest::newRow("lower-case odd") << "9600,o,8,1" << QList<F>{{F::Parity, u"O"_s, u"N"_s}};
    QTest::newRow("5 bits") << "300,N,5,1" << QList<F>{{F::DataBits, u"5"_s, u"8"_s}};
    QTest::newRow("mark") << "50,M,6,2" << QList<F>{{F::DataBits, u"6"_s, u"8"_s}, {F::Parity, u"M"_s, u"N"_s}};
}

void tst_SerialPort::settingsNotTakenAreReadBack()
{
    QFETCH(QString, settings);
    QFETCH(QList<Platform::SettingNotTaken>, notTaken);

    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    QVERIFY(device.linkAs(1));
    MSComm port;
    port.setCommPort(1);
    port.setSettings(settings);
    QVERIFY(port.settingsNotTaken().isEmpty());   // nothing to read back while closed

    // The open succeeds with the device's own framing and says what it kept.
    port.setPortOpen(true);
    QCOMPARE(port.settingsNotTaken(), notTaken);
    // A change on the open port is read back too; so is a change of the handshake.
    port.setSettings(u"9600,N,8,1"_s);
    QCOMPARE(port.settingsNotTaken(), QList<Platform::SettingNotTaken>{});
    port.setSettings(settings);
    port.setHandshaking(2);
    QCOMPARE(port.settingsNotTaken(), notTaken);

    port.setPortOpen(false);
    QVERIFY(port.settingsNotTaken().isEmpty());
}

void tst_SerialPort::exchangesBytesBothWays()
{
    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    QVERIFY(device.linkAs(3));

    MSComm port;
    QSignalSpy activity(&port, &MSComm::activity);
    port.setCommPort(3);
    port.setPortOpen(true);
    QVERIFY(port.PortOpen());
    QCOMPARE(port.InBufferCount(), 0);
    QCOMPARE(port.Input(), QString());

    // Device -> program: CP932 bytes come out as text.
    const QString received = u"ABC 日本語テキスト ｶﾅ\r\n"_s;
    const QByteArray receivedBytes = Cp932::encode(received);
    QVERIFY(device.write(receivedBytes));
    QTRY_COMPARE(port.InBufferCount(), int(receivedBytes.size()));
    QVERIFY(activity.count() >= 1);
    QCOMPARE(port.Input(), received);
    QCOMPARE(port.InBufferCount(), 0);

    // Program -> device: text goes out as CP932, bytes as they are.
    const QString sent = u"こんにちは、世界 ～ \\100\r"_s;
    port.Output(sent);
    port.OutputBytes(QByteArray("\x00\xff\x1a", 3));
    const QByteArray expected = Cp932::encode(sent) + QByteArray("\x00\xff\x1a", 3);
    QCOMPARE(device.readUntil(expected.size()), expected);
    QTRY_COMPARE(port.OutBufferCount(), 0);
    QCOMPARE(device.readFor(50), QByteArray());

    port.setPortOpen(false);
    QVERIFY(!port.PortOpen());
}

void tst_SerialPort::splitDoubleByteCharacterStaysWhole()
{
    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    QVERIFY(device.linkAs(1));
    MSComm port;
    port.setPortOpen(true);

    // "日本" is 93 FA 96 7B; the line splits it inside the second character.
    QVERIFY(device.write(QByteArray("x\x93\xfa\x96")));
    QTRY_COMPARE(port.InBufferCount(), 4);
    QCOMPARE(port.Input(), u"x日"_s);
    QVERIFY(device.write(QByteArray("\x7b" "y")));
    QTRY_COMPARE(port.InBufferCount(), 2);
    QCOMPARE(port.Input(), u"本y"_s);
}

void tst_SerialPort::longStreamArrivesWhole()
{
    // Far more than the receive buffer size the program asks for: none of it is dropped,
    // and each Input takes at most one chunk.
    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    QVERIFY(device.linkAs(1));
    MSComm port;
    port.setInBufferSize(3000);
    port.setPortOpen(true);

    QByteArray stream;
    for (int i = 0; stream.size() < 600 * 1024; ++i)
        stream += QByteArray::number(i) + ' ';
    QVERIFY(device.write(stream));
    QTRY_COMPARE(port.InBufferCount(), int(stream.size()));

    QString taken;
    while (port.InBufferCount() > 0) {
        const QString part = port.Input();
        QVERIFY(part.size() > 0 && part.size() <= MSComm::InputChunk);
        taken += part;
    }
    QCOMPARE(taken, QString::fromLatin1(stream));
}

void tst_SerialPort::outBufferCountFollowsUnsentBytes()
{
    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    QVERIFY(device.linkAs(1));
    MSComm port;
    port.setPortOpen(true);

    // The device reads nothing, so most of a large block has to wait.
    const QByteArray block(512 * 1024, 'a');
    port.OutputBytes(block);
    QCOMPARE(port.OutBufferCount(), int(block.size()));
    QTest::qWait(50);
    QVERIFY(port.OutBufferCount() > 0);

    // Once the device has taken it all, nothing is left.
    QCOMPARE(device.readUntil(block.size()).size(), block.size());
    QTRY_COMPARE(port.OutBufferCount(), 0);

    // Setting the count to 0 throws away what has not gone out yet.
    port.OutputBytes(block);
    QTest::qWait(50);
    QVERIFY(port.OutBufferCount() > 0);
    port.setOutBufferCount(0);
    QCOMPARE(port.OutBufferCount(), 0);
    QVERIFY(device.readFor(200).size() < block.size());

    // The line still works afterwards.
    port.Output(u"next"_s);
    QCOMPARE(device.readUntil(4), QByteArray("next"));
}

void tst_SerialPort::inBufferCountZeroDiscards()
{
    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    QVERIFY(device.linkAs(1));
    MSComm port;
    port.setPortOpen(true);

    // A lead byte taken by Input waits in the decoder for its trail byte ...
    QVERIFY(device.write(QByteArray("abc\x93")));
    QTRY_COMPARE(port.InBufferCount(), 4);
    QCOMPARE(port.Input(), u"abc"_s);
    QVERIFY(device.write(QByteArray("xyz")));
    QTRY_COMPARE(port.InBufferCount(), 3);

    // ... and is discarded with the waiting bytes: "o" (a valid trail byte) starts afresh.
    port.setInBufferCount(0);
    QCOMPARE(port.InBufferCount(), 0);
    QVERIFY(device.write(QByteArray("ok")));
    QTRY_COMPARE(port.InBufferCount(), 2);
    QCOMPARE(port.Input(), u"ok"_s);

    // Bytes the driver holds that the port has not read yet go as well.
    QVERIFY(device.write(QByteArray("late")));
    QThread::msleep(50);
    port.setInBufferCount(0);
    QTest::qWait(100);
    QCOMPARE(port.InBufferCount(), 0);
}

void tst_SerialPort::pushedBackTextComesFirst()
{
    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    QVERIFY(device.linkAs(1));
    MSComm port;
    port.setPortOpen(true);

    QVERIFY(device.write(QByteArray("ab\x93")));
    QTRY_COMPARE(port.InBufferCount(), 3);
    QCOMPARE(port.Input(), u"ab"_s);   // the lead byte waits for its trail byte

    // Text put back counts in CP932 bytes and comes before everything still to come.
    port.PushBack(u"語"_s);
    port.PushBack(u"XY"_s);
    QCOMPARE(port.InBufferCount(), 4);
    QVERIFY(device.write(QByteArray("\xfaz")));
    QTRY_COMPARE(port.InBufferCount(), 6);
    QCOMPARE(port.Input(), u"XY語"_s);
    QCOMPARE(port.Input(), u"日z"_s);
    QCOMPARE(port.InBufferCount(), 0);

    // Discarding drops text put back too.
    port.PushBack(u"gone"_s);
    port.setInBufferCount(0);
    QCOMPARE(port.InBufferCount(), 0);
    QCOMPARE(port.Input(), QString());
}

void tst_SerialPort::operationsNeedOpenPort()
{
    MSComm port;
    const std::function<void()> operations[] = {
        [&] { port.InBufferCount(); },
        [&] { port.Input(); },
        [&] { port.Output(u"x"_s); },
        [&] { port.OutBufferCount(); },
        [&] { port.setInBufferCount(0); },
        [&] { port.PushBack(u"x"_s); },
    };
    for (const auto &operation : operations) {
        const Platform::Error e = failureOf(operation);
        QCOMPARE(e.number(), int(Platform::errPortNotOpen));
        QCOMPARE(e.description(), u"ﾎﾟｰﾄが開いていません。"_s);
    }
    // Closing a closed port is harmless.
    port.setPortOpen(false);
    QVERIFY(!port.PortOpen());
}

void tst_SerialPort::missingDevice()
{
    // A link whose device is gone (an adapter that is not plugged in).
    QVERIFY(PtyDevice::linkPort(7, u"/dev/pelkora-test-absent"_s));
    MSComm port;
    port.setCommPort(7);
    const Platform::Error e = failureOf([&] { port.setPortOpen(true); });
    QCOMPARE(e.number(), int(Platform::errPortOpen));
    QCOMPARE(e.description(), u"ﾎﾟｰﾄ /dev/pelkora-test-absent (COM7) が見つかりません。"_s);
    QVERIFY(!port.PortOpen());
}

void tst_SerialPort::unopenableDeviceIsDescribed_data()
{
    // What COM7 points at, made in a temporary folder, and the reason given for it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");   // empty: "is missing"

    QTest::newRow("missing device") << "missing" << "";
    QTest::newRow("missing folder") << "missing/ttyPK0" << "";
    QTest::newRow("folder") << "folder" << u"ディレクトリです"_s;
    QTest::newRow("regular file") << "file" << u"端末デバイスではありません"_s;
    QTest::newRow("below a file") << "file/ttyPK0" << u"ディレクトリではありません"_s;
    QTest::newRow("FIFO") << "fifo" << u"端末デバイスではありません"_s;
    QTest::newRow("device that is no terminal") << "null device" << u"端末デバイスではありません"_s;
    QTest::newRow("device without hardware") << "driverless device" << u"そのようなデバイスやアドレスはありません"_s;
    QTest::newRow("link loop") << "loop" << u"シンボリックリンクの階層が多すぎます"_s;
}

void tst_SerialPort::unopenableDeviceIsDescribed()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QDir dir(QFileInfo(tmp.path()).canonicalFilePath());
    QVERIFY(QFile(dir.filePath(u"file"_s)).open(QIODevice::WriteOnly));
    QVERIFY(dir.mkdir(u"folder"_s));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(u"fifo"_s)).constData(), 0600), 0);
    QVERIFY(QFile::link(dir.filePath(u"loop2"_s), dir.filePath(u"loop"_s)));
    QVERIFY(QFile::link(dir.filePath(u"loop"_s), dir.filePath(u"loop2"_s)));
    // Character devices of the null driver and of a number no driver takes (60 is kept for
    // local experiments), as nodes of their own in the folder.
    const struct { const char *name; unsigned major, minor; } nodes[] = {
        {"null device", 1, 3}, {"driverless device", 60, 0}};
    for (const auto &node : nodes) {
        if (kind == QLatin1StringView(node.name)
            && ::mknod(QFile::encodeName(dir.filePath(kind)).constData(), S_IFCHR | 0600,
                       makedev(node.major, node.minor)) != 0)
            QSKIP("device nodes cannot be made here");
    }
    if (kind == u"driverless device"_s) {
        const int fd = ::open(QFile::encodeName(dir.filePath(kind)).constData(), O_RDWR | O_NONBLOCK | O_NOCTTY);
        const int code = errno;
        if (fd >= 0)
            ::close(fd);
        if (fd >= 0 || code != ENXIO)
            QSKIP("this machine has a driver for device number 60");
    }

    const QString path = dir.filePath(kind);
    QVERIFY(PtyDevice::linkPort(7, path));
    MSComm port;
    port.setCommPort(7);
    const Platform::Error e = failureOf([&] { port.setPortOpen(true); });
    QCOMPARE(e.number(), int(Platform::errPortOpen));
    if (reason.isEmpty())
        QCOMPARE(e.description(), u"ﾎﾟｰﾄ %1 (COM7) が見つかりません。"_s.arg(path));
    else
        QCOMPARE(e.description(), u"ﾎﾟｰﾄ %1 (COM7) を開けません（%2）。"_s.arg(path, reason));
    QVERIFY(!port.PortOpen());
}

void tst_SerialPort::openingTwiceFails()
{
    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    QVERIFY(device.linkAs(1));
    MSComm port;
    port.setPortOpen(true);
    const Platform::Error e = failureOf([&] { port.setPortOpen(true); });
    QCOMPARE(e.number(), int(Platform::errPortAlreadyOpen));
    QCOMPARE(e.description(), u"ﾎﾟｰﾄ %1 (COM1) は既に開いています。"_s.arg(device.slavePath()));

    // The first open is untouched.
    QVERIFY(device.write("ok"));
    QTRY_COMPARE(port.InBufferCount(), 2);
}

void tst_SerialPort::busyInSameProcess()
{
    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    QVERIFY(device.linkAs(1));
    QVERIFY(PtyDevice::linkPort(2, device.slavePath()));

    MSComm first;
    first.setPortOpen(true);
    // The same device by another name is still the same device.
    MSComm second;
    second.setCommPort(2);
    const Platform::Error e = failureOf([&] { second.setPortOpen(true); });
    QCOMPARE(e.number(), int(Platform::errPortOpen));
    QCOMPARE(e.description(), u"ﾎﾟｰﾄ %1 (COM2) は他のプログラムが使用中です。"_s.arg(device.slavePath()));
    QVERIFY(!second.PortOpen());

    // The first keeps working; once it closes, the device is free.
    QVERIFY(device.write("a"));
    QTRY_COMPARE(first.InBufferCount(), 1);
    first.setPortOpen(false);
    second.setPortOpen(true);
    QVERIFY(device.write("b"));
    QTRY_COMPARE(second.InBufferCount(), 1);
    QCOMPARE(second.Input(), u"b"_s);
}

void tst_SerialPort::busyInAnotherProcess()
{
    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    QVERIFY(device.linkAs(4));

    // This test program, run again, opens COM4 and holds it until its input closes.
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(holdPortVariable), u"4"_s);
    holder.setProcessEnvironment(env);
    holder.setProcessChannelMode(QProcess::MergedChannels);
    holder.start(QCoreApplication::applicationFilePath(), {u"holdPortForOtherProcess"_s});
    QVERIFY(holder.waitForStarted());
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!output.contains("PORT HELD") && holder.state() == QProcess::Running && timer.elapsed() < 20000) {
        holder.waitForReadyRead(100);
        output += holder.readAll();
    }
    QVERIFY2(output.contains("PORT HELD"), output.constData());

    MSComm port;
    port.setCommPort(4);
    const Platform::Error e = failureOf([&] { port.setPortOpen(true); });
    QCOMPARE(e.number(), int(Platform::errPortOpen));
    QCOMPARE(e.description(), u"ﾎﾟｰﾄ %1 (COM4) は他のプログラムが使用中です。"_s.arg(device.slavePath()));

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(20000));
    output += holder.readAll();
    QVERIFY2(holder.exitCode() == 0, output.constData());
    port.setPortOpen(true);
    QVERIFY(port.PortOpen());
}

void tst_SerialPort::holdPortForOtherProcess()
{
    const int commPort = qEnvironmentVariableIntValue(holdPortVariable);
    if (commPort == 0)
        QSKIP("runs only as the device holder started by busyInAnotherProcess");
    MSComm port;
    port.setCommPort(commPort);
    port.setPortOpen(true);
    QTextStream(stdout) << "PORT HELD" << Qt::endl;
    // Hold until the parent closes our input.
    QFile input;
    QVERIFY(input.open(stdin, QIODevice::ReadOnly));
    input.readAll();
}

void tst_SerialPort::vanishedDevice()
{
    auto device = std::make_unique<PtyDevice>();
    QVERIFY2(device->isOpen(), qPrintable(device->errorString()));
    QVERIFY(device->linkAs(1));
    const QString path = device->slavePath();
    MSComm port;
    QSignalSpy activity(&port, &MSComm::activity);
    port.setPortOpen(true);

    // Received before the far end goes, ending in a lead byte whose trail never comes.
    QVERIFY(device->write(QByteArray("before \x93\xfa\x93")));
    QTRY_COMPARE(port.InBufferCount(), 10);
    activity.clear();

    // The loss is noticed from the event loop alone, and then nothing spins: waiting idle
    // for 300 ms takes a handful of passes and next to no CPU.
    device->closeMaster();
    const double cpuBefore = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    int passes = 0;
    while (timer.elapsed() < 300) {
        Platform::DoEventsIdle(50);
        ++passes;
    }
    const double cpuUsed = cpuSeconds() - cpuBefore;
    QVERIFY(port.deviceLost());
    QVERIFY(activity.count() >= 1);
    QVERIFY2(passes < 100, qPrintable(u"%1 passes"_s.arg(passes)));
    QVERIFY2(cpuUsed < 0.1, qPrintable(u"%1 s CPU"_s.arg(cpuUsed)));

    // Everything received is still there; the loss is told once nothing is left waiting.
    QVERIFY(port.PortOpen());
    QCOMPARE(port.InBufferCount(), 10);
    QCOMPARE(port.Input(), u"before 日"_s + QChar(Cp932::placeholderBase + 0x93));
    const Platform::Error e = failureOf([&] { port.InBufferCount(); });
    QCOMPARE(e.number(), int(Platform::errPortIo));
    QCOMPARE(e.description(), u"ﾎﾟｰﾄ %1 (COM1) との接続が切れました。"_s.arg(path));

    // Then quiet: the counts read 0, output is discarded.
    QCOMPARE(port.InBufferCount(), 0);
    QCOMPARE(port.Input(), QString());
    port.Output(u"lost"_s);
    QCOMPARE(port.OutBufferCount(), 0);

    // The link closes normally, and the same number opens a new device.
    port.setPortOpen(false);
    QVERIFY(!port.PortOpen());
    QVERIFY(!port.deviceLost());
    device = std::make_unique<PtyDevice>();
    QVERIFY(device->linkAs(1));
    port.setPortOpen(true);
    QVERIFY(device->write("again"));
    QTRY_COMPARE(port.InBufferCount(), 5);
    QCOMPARE(port.Input(), u"again"_s);
}

void tst_SerialPort::lossReportedOnceByFirstOperation_data()
{
    QTest::addColumn<int>("first");
    QTest::newRow("InBufferCount") << 0;
    QTest::newRow("Input") << 1;
    QTest::newRow("Output") << 2;
    QTest::newRow("OutBufferCount") << 3;
}

void tst_SerialPort::lossReportedOnceByFirstOperation()
{
    QFETCH(int, first);

    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    QVERIFY(device.linkAs(1));
    MSComm port;
    port.setPortOpen(true);
    device.closeMaster();
    QTRY_VERIFY(port.deviceLost());

    const std::function<void()> operations[] = {
        [&] { port.InBufferCount(); },
        [&] { port.Input(); },
        [&] { port.Output(u"x"_s); },
        [&] { port.OutBufferCount(); },
    };
    const Platform::Error e = failureOf(operations[first]);
    QCOMPARE(e.number(), int(Platform::errPortIo));
    QCOMPARE(e.description(), u"ﾎﾟｰﾄ %1 (COM1) との接続が切れました。"_s.arg(device.slavePath()));
    for (const auto &operation : operations)
        QCOMPARE(failureOf(operation).number(), 0);
}

void tst_SerialPort::reopenAfterLoss()
{
    auto device = std::make_unique<PtyDevice>();
    QVERIFY2(device->isOpen(), qPrintable(device->errorString()));
    QVERIFY(device->linkAs(1));
    MSComm port;
    port.setSettings(u"19200,E,8,2"_s);
    port.setHandshaking(3);
    QVERIFY(!port.reopen());   // nothing lost
    port.setPortOpen(true);
    device->closeMaster();
    QTRY_VERIFY(port.deviceLost());
    QCOMPARE(failureOf([&] { port.InBufferCount(); }).number(), int(Platform::errPortIo));

    // The link still names the dead device, then a dangling path: no reopen, no change.
    QVERIFY(!port.reopen());
    QVERIFY(PtyDevice::linkPort(1, u"/nonexistent/ttyUSB0"_s));
    QVERIFY(!port.reopen());
    // No link at all: the default /dev/ttyS0 is not the device that went away.
    QVERIFY(QFile::remove(QDir(App::folder()).filePath(u"ports/COM1"_s)));
    QVERIFY(!port.reopen());
    QVERIFY(port.PortOpen());
    QVERIFY(port.deviceLost());

    // The device comes back under the same number: reopened with the same line settings.
    device = std::make_unique<PtyDevice>();
    QVERIFY(device->linkAs(1));
    QVERIFY(port.reopen());
    QVERIFY(!port.deviceLost());
    QVERIFY(!port.lossReported());
    // The new device is read back as well: a pseudo-terminal has no parity.
    const Platform::SettingNotTaken parity{Platform::SettingNotTaken::Parity, u"E"_s, u"N"_s};
    QCOMPARE(port.settingsNotTaken(), QList<Platform::SettingNotTaken>({parity}));
    QCOMPARE(device->baudRate(), 19200);
    QCOMPARE(device->stopBits(), 2);
    QCOMPARE(device->flowControl(), 3);
    QVERIFY(device->write("back"));
    QTRY_COMPARE(port.InBufferCount(), 4);
    QCOMPARE(port.Input(), u"back"_s);
    port.Output(u"hi"_s);
    QCOMPARE(device->readUntil(2), QByteArray("hi"));
}

void tst_SerialPort::forbiddenDeviceSaysHowToJoinDialout()
{
    // Root may open anything: the open is tried by a child that has become an ordinary user.
    if (::geteuid() != 0)
        QSKIP("needs root to drop to another user");
    const uid_t nobody = 65534;
    const passwd *pw = ::getpwuid(nobody);
    const QString user = pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
    QVERIFY(!user.isEmpty());

    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    QVERIFY(device.linkAs(6));
    const QByteArray slave = QFile::encodeName(device.slavePath());
    QCOMPARE(::chown(slave.constData(), 0, 0), 0);
    QCOMPARE(::chmod(slave.constData(), 0600), 0);
    // The child must reach the link in the private application folder.
    for (QString dir = App::folder(); dir.startsWith(m_home.path()); dir = QFileInfo(dir).path())
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(QDir(App::folder()).filePath(u"ports"_s)).constData(), 0755), 0);

    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(fds[0]);
        QByteArray answer;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
            answer = "could not drop to the unprivileged user";
        } else {
            try {
                MSComm port;
                port.setCommPort(6);
                port.setPortOpen(true);
                answer = "opened";
            } catch (const Platform::Error &e) {
                answer = QByteArray::number(e.number()) + '|' + e.description().toUtf8();
            }
        }
        const ssize_t written = ::write(fds[1], answer.constData(), size_t(answer.size()));
        ::_exit(written == answer.size() ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray answer;
    char buffer[1024];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            answer.append(buffer, n);
        else if (errno != EINTR)
            break;
    }
    ::close(fds[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const QString expected = QString::number(Platform::errPortOpen) + u'|'
        + u"ﾎﾟｰﾄ %1 (COM6) にアクセスする権限がありません。\n"
             u"シリアルﾎﾟｰﾄを使うには、ユーザー %2 を dialout グループに加えてから、"
             u"いったんログアウトしてログインし直してください。Debian では次のコマンドです:\n"
             u"    sudo adduser %2 dialout\n"
             u"（または sudo usermod -aG dialout %2）"_s
              .arg(device.slavePath(), user);
    QCOMPARE(QString::fromUtf8(answer), expected);
}

void tst_SerialPort::modemLinesWithoutHardware_data()
{
    // A pseudo-terminal has no modem lines: the open, the link and the calls must not care.
    QTest::addColumn<bool>("dtrOnOpen");
    QTest::addColumn<bool>("rtsOnOpen");
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<ModemLineSet>("requested");   // what the open asked for

    QTest::newRow("DTR off at open") << false << true << 0 << ModemLineSet(ModemLine::Rts);
    QTest::newRow("both on at open") << true << true << 1 << (ModemLine::Dtr | ModemLine::Rts);
    QTest::newRow("both off at open") << false << false << 0 << ModemLineSet();
    QTest::newRow("RTS/CTS: RTS left to it") << false << true << 2 << ModemLineSet();
    QTest::newRow("both handshakes") << true << false << 3 << ModemLineSet(ModemLine::Dtr);
}

void tst_SerialPort::modemLinesWithoutHardware()
{
    QFETCH(bool, dtrOnOpen);
    QFETCH(bool, rtsOnOpen);
    QFETCH(int, handshaking);
    QFETCH(ModemLineSet, requested);

    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    QVERIFY(device.linkAs(1));
    MSComm port;
    port.setDtrOnOpen(dtrOnOpen);
    port.setRtsOnOpen(rtsOnOpen);
    port.setHandshaking(handshaking);
    QSignalSpy linkChanged(&port, &Platform::ModemLines::linkChanged);

    // Closed: nothing happens, nothing throws.
    QCOMPARE(port.modemLink(), ModemLink::Closed);
    QCOMPARE(port.setDtr(true), ModemLineResult::NotOpen);
    QCOMPARE(port.setRts(true), ModemLineResult::NotOpen);
    QCOMPARE(port.sendBreak(), ModemLineResult::NotOpen);
    QCOMPARE(port.readModemLines(), std::nullopt);
    QVERIFY(port.modemLinesSupported());

    // The open asks for the lines, learns the device has none, and succeeds.
    port.setPortOpen(true);
    QCOMPARE(linkChanged.count(), 1);
    QCOMPARE(port.modemLink(), ModemLink::Open);
    QCOMPARE(port.requestedLines(), requested);
    QVERIFY(!port.modemLinesSupported());

    QCOMPARE(port.readModemLines(), std::nullopt);
    QCOMPARE(port.setDtr(!dtrOnOpen), ModemLineResult::NotSupported);
    QCOMPARE(port.setRts(true), handshaking >= 2 ? ModemLineResult::HandshakeDrivesRts : ModemLineResult::NotSupported);
    QCOMPARE(port.requestedLines().testFlag(ModemLine::Dtr), !dtrOnOpen);
    // The device takes a break and does nothing with it.
    QCOMPARE(port.sendBreak(), ModemLineResult::Done);
    QTRY_VERIFY(!port.breakOn());
    QCOMPARE(port.readModemLines(), std::nullopt);

    // None of it was a loss, and the link carries data both ways.
    QVERIFY(!port.deviceLost());
    QCOMPARE(linkChanged.count(), 1);
    QVERIFY(device.write("in"));
    QTRY_COMPARE(port.InBufferCount(), 2);
    QCOMPARE(port.Input(), u"in"_s);
    port.Output(u"out"_s);
    QCOMPARE(device.readUntil(3), QByteArray("out"));
    QTRY_COMPARE(port.OutBufferCount(), 0);

    port.setPortOpen(false);
    QCOMPARE(linkChanged.count(), 2);
    QCOMPARE(port.modemLink(), ModemLink::Closed);
    QCOMPARE(port.requestedLines(), ModemLineSet());
    QVERIFY(port.modemLinesSupported());
}

void tst_SerialPort::linesAtOpenAgainAfterReopen()
{
    auto device = std::make_unique<PtyDevice>();
    QVERIFY2(device->isOpen(), qPrintable(device->errorString()));
    QVERIFY(device->linkAs(1));
    MSComm port;
    port.setRtsOnOpen(false);
    QSignalSpy linkChanged(&port, &Platform::ModemLines::linkChanged);
    port.setPortOpen(true);
    QCOMPARE(port.requestedLines(), ModemLineSet(ModemLine::Dtr));

    // Changed by hand, then the device goes: the lines cannot be reached while it is away.
    port.setDtr(false);
    port.setRts(true);
    QCOMPARE(port.requestedLines(), ModemLineSet(ModemLine::Rts));
    device->closeMaster();
    // The lines of a hung-up device fail as an input/output error: still not taken for the
    // loss, which the reads notice from the event loop.
    QCOMPARE(port.readModemLines(), std::nullopt);
    QCOMPARE(port.setDtr(true), ModemLineResult::Failed);
    QVERIFY(!port.deviceLost());
    QTRY_VERIFY(port.deviceLost());
    QCOMPARE(linkChanged.count(), 2);
    QCOMPARE(port.modemLink(), ModemLink::Lost);
    QCOMPARE(port.setDtr(true), ModemLineResult::NotOpen);
    QCOMPARE(port.sendBreak(), ModemLineResult::NotOpen);
    QCOMPARE(port.readModemLines(), std::nullopt);

    // Back again: the choice for the open, not the hand-set state, and the device is asked
    // afresh whether it has the lines.
    device = std::make_unique<PtyDevice>();
    QVERIFY(device->linkAs(1));
    QCOMPARE(failureOf([&] { port.InBufferCount(); }).number(), int(Platform::errPortIo));
    QVERIFY(port.reopen());
    QCOMPARE(linkChanged.count(), 3);
    QCOMPARE(port.modemLink(), ModemLink::Open);
    QCOMPARE(port.requestedLines(), ModemLineSet(ModemLine::Dtr));
    QVERIFY(!port.modemLinesSupported());
    QVERIFY(device->write("back"));
    QTRY_COMPARE(port.InBufferCount(), 4);
}

void tst_SerialPort::breakHoldsOutputUntilItEnds()
{
    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    QVERIFY(device.linkAs(1));
    MSComm port;
    port.setPortOpen(true);

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(port.sendBreak(), ModemLineResult::Done);
    QVERIFY(port.breakOn());
    // A second request does not stretch the running break.
    QCOMPARE(port.sendBreak(), ModemLineResult::BreakRunning);

    // Output given during the break waits for its end, and counts as unsent meanwhile.
    port.Output(u"after"_s);
    port.OutputBytes("\xff!");
    QCOMPARE(port.OutBufferCount(), 7);
    const QByteArray early = device.readFor(50);
    if (port.breakOn())
        QCOMPARE(early, QByteArray());

    // The window's loop goes on meanwhile; the timer ends the break, never early.
    QTRY_VERIFY(!port.breakOn());
    QVERIFY2(timer.elapsed() >= Platform::ModemLines::BreakMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(early + device.readUntil(7 - early.size()), QByteArray("after\xff!"));
    QTRY_COMPARE(port.OutBufferCount(), 0);

    // Setting the count to 0 during a break drops what it held; a new break may start.
    QCOMPARE(port.sendBreak(), ModemLineResult::Done);
    port.Output(u"dropped"_s);
    port.setOutBufferCount(0);
    QCOMPARE(port.OutBufferCount(), 0);
    QTRY_VERIFY(!port.breakOn());
    port.Output(u"kept"_s);
    QCOMPARE(device.readUntil(4), QByteArray("kept"));
    QCOMPARE(device.readFor(50), QByteArray());
}

void tst_SerialPort::breakEndsWithTheLink_data()
{
    QTest::addColumn<bool>("lost");
    QTest::newRow("closed") << false;
    QTest::newRow("device lost") << true;
}

void tst_SerialPort::breakEndsWithTheLink()
{
    QFETCH(bool, lost);

    auto device = std::make_unique<PtyDevice>();
    QVERIFY2(device->isOpen(), qPrintable(device->errorString()));
    QVERIFY(device->linkAs(1));
    MSComm port;
    port.setPortOpen(true);
    QCOMPARE(port.sendBreak(), ModemLineResult::Done);
    port.Output(u"held"_s);

    if (lost) {
        device->closeMaster();
        QTRY_VERIFY(port.deviceLost());
        QCOMPARE(failureOf([&] { port.InBufferCount(); }).number(), int(Platform::errPortIo));
        QVERIFY(!port.breakOn());
        device = std::make_unique<PtyDevice>();
        QVERIFY(device->linkAs(1));
        QVERIFY(port.reopen());
    } else {
        port.setPortOpen(false);
        QVERIFY(!port.breakOn());
        port.setPortOpen(true);
    }
    // What the old link held is gone with it; the new link starts without a break.
    QVERIFY(!port.breakOn());
    QCOMPARE(port.OutBufferCount(), 0);
    port.Output(u"new"_s);
    QCOMPARE(device->readUntil(3), QByteArray("new"));
    QTest::qWait(Platform::ModemLines::BreakMs + 50);
    QCOMPARE(device->readFor(50), QByteArray());
}

QTEST_GUILESS_MAIN(tst_SerialPort)
#include "tst_serialport.moc"
