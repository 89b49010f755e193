// File send driven as the operator does it: the request of "ﾌｧｲﾙ送信(&U)", the scripted open
// dialog and questions, the main loop running the transfer, and a pseudo-terminal as the
// device. The device holds the program's output back until it reads, so each block it sees
// is one block handed to the port.

#include "appfixture.h"
#include "uitesthelpers.h"
#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "platform/cp932codec.h"
#include "platform/platformerror.h"
#include "platform/statusbar.h"
#include "windows/mainwindow.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QString CRLF = u"\r\n"_s;

// Plays the device while a transfer runs: the program's output is held back in its transmit
// buffer; each time a block is waiting there, the device lets exactly that block through and
// reads it (the program is suspended in its yield meanwhile, so nothing else can follow it).
// `atHeld(k)`, when set, is asked first with the number of blocks read so far; returning true
// keeps the block held (the test acts instead, e.g. presses F2).
class BlockReader
{
public:
    explicit BlockReader(PtyDevice &device) : m_device(device)
    {
        m_device.holdOutput(true);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }
    ~BlockReader()
    {
        m_timer.stop();
        m_device.holdOutput(false);
    }

    // After the transfer: the last block handed to the port may still wait in the transmit
    // buffer (nothing yields after it); it is read as one more block.
    void readLast()
    {
        m_timer.stop();
        const int waiting = f_Main1->MSComm1.OutBufferCount();
        if (waiting > 0) {
            m_device.holdOutput(false);
            blocks << m_device.readUntil(waiting, 5000);
        }
    }

    QList<QByteArray> blocks;
    QString statusWhileSending;     // the status line's message panel at the first held block
    std::function<bool(int)> atHeld;

private:
    void tick()
    {
        if (m_busy || !f_Main1 || !f_Main1->MSComm1.PortOpen())
            return;
        m_busy = true;
        int waiting = 0;
        try {
            waiting = f_Main1->MSComm1.OutBufferCount();
        } catch (const Platform::Error &) {
        }
        if (waiting > 0) {
            if (statusWhileSending.isEmpty())
                statusWhileSending = f_Main1->StatusBar1->Panels(1);
            if (!atHeld || !atHeld(int(blocks.size()))) {
                m_device.holdOutput(false);
                blocks << m_device.readUntil(waiting, 5000);
                m_device.holdOutput(true);
            }
        }
        m_busy = false;
    }

    PtyDevice &m_device;
    QTimer m_timer;
    bool m_busy = false;
};

QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes, const QString &name = u"send.txt"_s)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

QString monitorText()
{
    return f_cTxEd1 ? f_cTxEd1->Text1->Text() : QString();
}

const QString sendingLine = u"ﾌｧｲﾙ送信中 中止するには[F2]ｷｰを押して下さい。"_s;

} // namespace

class tst_SendFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void sendsBlocks_data();
    void sendsBlocks();
    void abortWhileWaiting_data();
    void abortWhileWaiting();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void lostDeviceTakesErrorPath();

private:
    QTemporaryDir m_dir;
};

void tst_SendFile::init()
{
    QVERIFY(m_dir.isValid());
}

void tst_SendFile::sendsBlocks_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("sndTerm");
    QTest::addColumn<QList<QByteArray>>("blocks");

    const QByteArray sub("\x1A");
    const QByteArray a512(512, 'a');
    QTest::newRow("empty file") << QByteArray() << 0 << QList<QByteArray>{sub};
    QTest::newRow("one short block") << QByteArray("hello") << 0 << QList<QByteArray>{"hello" + sub};
    QTest::newRow("512 characters") << a512 << 0 << QList<QByteArray>{a512, sub};
    QTest::newRow("512 x 3 characters") << a512 + a512 + a512 << 0 << QList<QByteArray>{a512, a512, a512, sub};
    QTest::newRow("513 characters") << a512 + "b" << 0 << QList<QByteArray>{a512, "b" + sub};

    // "あ" is one character of two bytes: 512 of them fill one block of 1024 bytes.
    QByteArray wide;
    for (int i = 0; i < 512; ++i)
        wide += "\x82\xA0";
    QTest::newRow("512 double-byte characters") << wide + "x" << 0 << QList<QByteArray>{wide, "x" + sub};
    // 511 single-byte characters then a double-byte one: the pair is not split.
    const QByteArray a511(511, 'a');
    QTest::newRow("pair at the block's end") << a511 + "\x88\x9F" + "z" << 0
                                             << QList<QByteArray>{a511 + "\x88\x9F", "z" + sub};

    const QByteArray crlf("ab\r\ncd\r\n\r\nlast");
    QTest::newRow("CR LF lines, terminator CR LF") << crlf << 0 << QList<QByteArray>{crlf + sub};
    QTest::newRow("CR LF lines, terminator CR") << crlf << 1 << QList<QByteArray>{"ab\rcd\r\rlast" + sub};
    // Lone LFs go too; the block is still counted before they are removed.
    const QByteArray lf512 = QByteArray(256, 'x') + QByteArray(256, '\n');
    QTest::newRow("LF-only block, terminator CR") << lf512 + "y" << 1 << QList<QByteArray>{QByteArray(256, 'x'), "y" + sub};

    // Bytes that are not valid CP932, a lead byte before a byte that cannot trail it, and
    // both pairs of a character CP932 maps twice: the line gets them as they are.
    const QByteArray odd("\x80\xA0\xFD\xFE\xFF" "\x81" " " "\x87\x90\x81\xE0\xED\x40\xFA\x5C" "\x82");
    QTest::newRow("bytes not valid CP932") << odd << 0 << QList<QByteArray>{odd + sub};
    QTest::newRow("bytes not valid CP932, terminator CR") << odd << 1 << QList<QByteArray>{odd + sub};
}

void tst_SendFile::sendsBlocks()
{
    QFETCH(QByteArray, file);
    QFETCH(int, sndTerm);
    QFETCH(QList<QByteArray>, blocks);

    AppFixture app;
    QVERIFY(app.openLink());
    m_Main1.Snd_Term = int16_t(sndTerm);
    const QString path = writeFile(m_dir, file);
    QVERIFY(!path.isEmpty());
    const QString before = monitorText();

    app.dialogs.answerFile(path);
    app.dialogs.answerMessage(Platform::MsgOk);
    {
        BlockReader reader(app.device);
        m_Main1.req_SndFile = 1;
        app.pass();
        reader.readLast();
        QCOMPARE(reader.blocks, blocks);
        // The status line shows the progress while a block waits (a one-block file is over
        // before anything waits).
        if (blocks.size() > 1)
            QVERIFY2(reader.statusWhileSending.startsWith(u"ﾌｧｲﾙ送信 "_s)
                     && reader.statusWhileSending.contains(u" / %1 "_s.arg(file.size())),
                 qPrintable(reader.statusWhileSending));
    }
    QCOMPARE(app.device.readFor(30), QByteArray());
    QCOMPARE(m_Main1.req_SndFile, int16_t(0));

    QCOMPARE(app.dialogs.shown.size(), 3);
    QCOMPARE(app.dialogs.shown[0].kind, ShownDialog::Open);
    QCOMPARE(app.dialogs.shown[0].title, u"ﾌｧｲﾙを送信"_s);
    QCOMPARE(app.dialogs.shown[0].filter, u"テキスト形式ファイル(*.txt)|*.txt|HEXファイル(*.hex)|*.hex|すべてのファイル|*.*"_s);
    QCOMPARE(app.dialogs.shown[1].text, u"ﾌｧｲﾙを送信します。"_s + u'\r' + path);
    QCOMPARE(app.dialogs.shown[1].buttons, int(Platform::MsgOkCancel));
    QCOMPARE(app.dialogs.shown[2].title, u"ﾌｧｲﾙ送信"_s);
    QCOMPARE(app.dialogs.shown[2].text, u"    ﾌｧｲﾙ送信が完了しました。    "_s);
    QCOMPARE(app.dialogs.shown[2].buttons, int(Platform::MsgOkOnly));

    // The monitor shows the file as read, line ends and all, whatever the terminator.
    // The monitor shows every line end as CR LF.
    QString display = Cp932::decode(file);
    display.replace(CRLF, u"\n"_s).replace(u'\r', u'\n').replace(u"\n"_s, CRLF);
    const QString shown = monitorText().mid(before.size());
    QCOMPARE(shown, CRLF + sendingLine + CRLF + display + EOF_Mark + CRLF
                        + u"ﾌｧｲﾙ送信が完了しました。"_s + CRLF + CRLF);
    QCOMPARE(f_cTxEd1->Text1->SelStart(), f_cTxEd1->Text1->Length());
    // The progress is gone from the status line.
    QCOMPARE(f_Main1->StatusBar1->Panels(1), u"通信接続中"_s);
}

void tst_SendFile::abortWhileWaiting_data()
{
    QTest::addColumn<int>("characters");
    QTest::addColumn<bool>("closeBox");

    // Block 1 is held in the transmit buffer; the stop comes while block 2 waits for its turn.
    QTest::newRow("F2, more blocks to come") << 1536 << false;
    // Block 2 is the last one, with SUB: stopping its wait is an abort, not a completion.
    QTest::newRow("F2, waiting for the final block") << 513 << false;
    QTest::newRow("close box") << 1536 << true;
}

void tst_SendFile::abortWhileWaiting()
{
    QFETCH(int, characters);
    QFETCH(bool, closeBox);

    AppFixture app;
    QVERIFY(app.openLink());
    const QString path = writeFile(m_dir, QByteArray(characters, 'q'));
    const QString before = monitorText();

    app.dialogs.answerFile(path);
    app.dialogs.answerMessage(Platform::MsgOk);
    {
        BlockReader reader(app.device);
        bool stopped = false;
        reader.atHeld = [&](int) {
            if (!stopped) {
                stopped = true;
                if (closeBox)
                    f_cTxEd1->subWindow()->close();
                else
                    QTest::keyClick(f_cTxEd1->Text1, Qt::Key_F2);
            }
            return true;
        };
        m_Main1.req_SndFile = 1;
        app.pass();
        QVERIFY(stopped);
        QCOMPARE(m_Main1.flg_Abort, int16_t(1));
    }
    // What was already handed to the port still goes out; nothing after it.
    QCOMPARE(app.device.readFor(50), QByteArray(512, 'q'));

    QCOMPARE(app.dialogs.shown.size(), 3);
    QCOMPARE(app.dialogs.shown[2].title, u"ﾌｧｲﾙ送信"_s);
    QCOMPARE(app.dialogs.shown[2].text, closeBox ? u"ﾌｧｲﾙの送信は中止されました。通信モニター画面を閉じます。"_s
                                                 : u"ﾌｧｲﾙの送信は中止されました。"_s);
    QCOMPARE(monitorText().mid(before.size()),
             CRLF + sendingLine + CRLF + QString(512, u'q') + CRLF + u"ﾌｧｲﾙ送信は中止されました。"_s + CRLF + CRLF);
    QCOMPARE(f_Main1->StatusBar1->Panels(1), u"通信接続中"_s);

    if (closeBox) {
        QCOMPARE(m_Main1.req_CommEnd, int16_t(1));
        QVERIFY(app.runUntil([] { return m_Main1.flg_CommOpen == 0; }));
        QVERIFY(!f_cTxEd1);
    } else {
        QCOMPARE(m_Main1.flg_CommOpen, int16_t(1));
    }
}

void tst_SendFile::refusedBeforeSending_data()
{
    // "ﾌｧｲﾙ送信(&U)" chosen from the File menu by keys. %1 stands for the chosen path.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("messages");

    const QString refused = u"ﾌｧｲﾙ %1 を開けません（%2）。"_s;
    // Nothing there: the program's own words.
    QTest::newRow("missing file") << "missing" << QStringList{u"ﾌｧｲﾙが存在しません。"_s + u"\r%1"};
    // Something there that is no file to send: what it is, never "not there".
    QTest::newRow("FIFO") << "FIFO" << QStringList{refused.arg(u"%1", u"名前付きパイプ (FIFO) です"_s)};
    QTest::newRow("folder") << "folder" << QStringList{refused.arg(u"%1", u"ディレクトリです"_s)};
    QTest::newRow("device") << "device" << QStringList{refused.arg(u"%1", u"キャラクタデバイスです"_s)};
    QTest::newRow("link loop") << "link loop"
                               << QStringList{refused.arg(u"%1", u"シンボリックリンクの階層が多すぎます"_s)};
    QTest::newRow("confirmation cancelled") << "cancel" << QStringList{u"ﾌｧｲﾙを送信します。"_s + u"\r%1"};
    QTest::newRow("dialog cancelled") << "dialog" << QStringList();
}

void tst_SendFile::refusedBeforeSending()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, messages);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    AppFixture app;
    QVERIFY(app.openLink());
    const bool special = kind != u"cancel" && kind != u"dialog";
    const QString path = special ? notAFile(kind, dir.path()) : writeFile(dir, "data");
    QVERIFY(!path.isEmpty());
    const QString typeBefore = fileType(path);
    if (kind == u"dialog") {
        app.dialogs.cancelNext();
    } else {
        app.dialogs.answerFile(path);
        if (kind == u"cancel")
            app.dialogs.answerMessage(Platform::MsgCancel);
    }
    const QString before = monitorText();

    QVERIFY(chooseByKeys(f_cTxEd1->Text1, f_Main1->mnu_File1, Qt::Key_U));
    QCOMPARE(m_Main1.req_SndFile, int16_t(1));
    app.pass();   // a FIFO with no writer would hang a reader: this returns at once

    QCOMPARE(m_Main1.req_SndFile, int16_t(0));
    QCOMPARE(app.device.readFor(30), QByteArray());
    QCOMPARE(monitorText(), before);
    for (QString &message : messages)
        message = message.arg(path);
    QCOMPARE(app.dialogs.messageTexts(), messages);
    for (const ShownDialog &shown : std::as_const(app.dialogs.shown)) {
        if (shown.kind == ShownDialog::MessageBox)
            QCOMPARE(shown.title, u"ﾌｧｲﾙ送信"_s);
    }
    QCOMPARE(fileType(path), typeBefore);
}

void tst_SendFile::lostDeviceTakesErrorPath()
{
    AppFixture app;
    QVERIFY(app.openLink());
    const QString path = writeFile(m_dir, QByteArray(2048, 'r'));
    const QString before = monitorText();

    app.dialogs.answerFile(path);
    app.dialogs.answerMessage(Platform::MsgOk);
    {
        BlockReader reader(app.device);
        reader.atHeld = [&](int read) {
            if (read == 1)
                app.device.closeMaster();   // the device goes away while block 2 waits
            return read >= 1;
        };
        m_Main1.req_SndFile = 1;
        app.pass();
        QCOMPARE(reader.blocks.size(), 1);
    }
    // No message box after the questions: the failure is reported in the monitor only.
    QCOMPARE(app.dialogs.shown.size(), 2);
    const QString shown = monitorText().mid(before.size());
    QVERIFY2(shown.startsWith(CRLF + sendingLine + CRLF + QString(1024, u'r') + u"「ﾌｧｲﾙ送信」ｴﾗｰ:"_s), qPrintable(shown.right(200)));
    QVERIFY2(shown.endsWith(CRLF + u"ﾌｧｲﾙ送信は中止されました。"_s + CRLF + CRLF), qPrintable(shown.right(200)));
    QVERIFY(!shown.contains(EOF_Mark));
    QCOMPARE(f_Main1->StatusBar1->Panels(1), u"通信接続中"_s);
}

QTEST_MAIN(tst_SendFile)
#include "tst_sendfile.moc"
