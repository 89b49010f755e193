// Two copies of the program joined by the virtual device's null-modem pair: this process sends
// a file with "ﾌｧｲﾙ送信(&U)", a second process (this test program started again as the peer)
// receives it with "ﾌｧｲﾙ受信(&D)" and saves it, and the saved file is compared with the sent
// one. Each copy has its own application folder; the peer's def.pkf names port 2 and its
// ports folder is a link to the one the device made its links in, as the README describes.

#include "appfixture.h"
#include "core/appstate.h"
#include "platform/appinfo.h"
#include "settings/settingsfile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString PeerOption = u"--receive-peer"_s;

// The default settings with port 2, as the README's printf writes them.
const QByteArray Port2Settings("2\r\n9600,N,8,1\r\n0\r\n256\r\nMS\xba\xde\xbc\xaf\xb8\r\n9\r\nF\r\nF\r\n"
                               "0\r\n16777215\r\n0\r\n16777215\r\n0\r\n0\r\n");

// Japanese text over several blocks, bytes that are not CP932, and a last line without its end.
QByteArray sample()
{
    QByteArray data;
    const QByteArray line("\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67 \xb6\xc5 "
                          "\x95\x5c\x8e\xa6 ABC \x81\x60 0123456789\r\n");
    for (int i = 0; i < 120; ++i)
        data += line;
    data += QByteArray("\x81\x0d\x0a\x80\xfd\xfe\xff\r\n", 9);
    data += "last line";
    return data;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The receiving copy: its own folder (set by AppFixture), def.pkf naming port 2, the ports
// folder linked to the sender's. Prints "receiving" once the reception runs, and exits 0 when
// the file has been received and saved to `savePath`.
int runPeer(const QString &portsFolder, const QString &savePath)
{
    AppFixture app;
    QDir(App::path(u"ports"_s)).removeRecursively();
    if (!QFile::link(portsFolder, App::path(u"ports"_s))
        || !writeBytes(App::path(u"def.pkf"_s), Port2Settings) || !p_SettingFileLoad_sub()
        || m_Main1.Comm_Port != u"2") {
        std::fprintf(stderr, "peer: cannot set up port 2\n");
        return 2;
    }
    if (!app.openLink()) {
        std::fprintf(stderr, "peer: cannot open port 2\n");
        return 3;
    }
    app.dialogs.answerMessage(Platform::MsgOk);   // start the reception
    app.dialogs.answerMessage(Platform::MsgOk);   // the end-of-file message
    app.dialogs.answerFile(savePath);
    QTimer announce;
    announce.setInterval(5);
    QObject::connect(&announce, &QTimer::timeout, [&] {
        if (!app.dialogs.shown.isEmpty()) {
            std::printf("receiving\n");
            std::fflush(stdout);
            announce.stop();
        }
    });
    announce.start();
    m_Main1.req_RevFile = 1;
    const bool done = app.runUntil([] { return m_Main1.req_RevFile == 0; }, 60000);
    return done && QFile::exists(savePath) ? 0 : 4;
}

} // namespace

class tst_NullModem : public QObject
{
    Q_OBJECT
private slots:
    void fileSentToTheOtherCopy();
};

void tst_NullModem::fileSentToTheOtherCopy()
{
#ifndef PELKORA_DEVICE
    QSKIP("the virtual device is built on Linux only");
#else
    AppFixture app;
    QTemporaryDir work;
    QVERIFY(work.isValid());

    // The null-modem pair, linked as COM1 and COM2 in this copy's folder.
    QProcess device;
    device.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    device.start(QString::fromUtf8(PELKORA_DEVICE), {u"--null-modem"_s, u"1"_s,
                                                  u"2"_s, u"--quiet"_s});
    QVERIFY(device.waitForStarted(5000));
    auto stopDevice = qScopeGuard([&] {
        device.terminate();
        device.waitForFinished(5000);
    });
    QByteArray deviceOut;
    while (!deviceOut.contains("ready\n")) {
        QVERIFY2(device.waitForReadyRead(10000), "the device did not get ready");
        deviceOut += device.readAllStandardOutput();
    }

    const QByteArray data = sample();
    const QString sent = work.filePath(u"sent.txt"_s);
    const QString saved = work.filePath(u"saved.txt"_s);
    QVERIFY(writeBytes(sent, data));

    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"XDG_DATA_HOME"_s);
    peer.setProcessEnvironment(env);
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QCoreApplication::applicationFilePath(),
               {PeerOption, App::path(u"ports"_s), saved});
    QVERIFY(peer.waitForStarted(5000));
    auto stopPeer = qScopeGuard([&] {
        if (peer.state() != QProcess::NotRunning) {
            peer.kill();
            peer.waitForFinished(5000);
        }
    });
    QByteArray peerOut;
    while (!peerOut.contains("receiving\n")) {
        QVERIFY2(peer.waitForReadyRead(30000), "the other copy did not start receiving");
        peerOut += peer.readAllStandardOutput();
    }

    // This copy sends on port 1.
    QVERIFY(app.openLink());
    app.dialogs.answerFile(sent);
    app.dialogs.answerMessage(Platform::MsgOk);   // send it
    app.dialogs.answerMessage(Platform::MsgOk);   // completion
    m_Main1.req_SndFile = 1;
    QVERIFY(app.runUntil([] { return m_Main1.req_SndFile == 0; }, 30000));
    QCOMPARE(app.dialogs.messageTexts().value(1), u"    ﾌｧｲﾙ送信が完了しました。    "_s);

    // The last block leaves the transmit buffer while the loop runs on.
    QElapsedTimer wait;
    wait.start();
    while (peer.state() != QProcess::NotRunning && wait.elapsed() < 30000) {
        app.pass();
        peer.waitForFinished(10);
    }
    QCOMPARE(peer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(peer.exitCode(), 0);
    QFile f(saved);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), data);
#endif
}

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() == 4 && args.at(1) == PeerOption)
        return runPeer(args.at(2), args.at(3));
    tst_NullModem test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_nullmodem.moc"
