// The document commands on the monitor text, with the link open: open, save, save as and
// save selection through the scripted file dialogs and questions, run by the main loop.

#include "appfixture.h"
#include "core/appstate.h"
#include "filesizelimit.h"
#include "monitor/monitorwindow.h"
#include "platform/appinfo.h"
#include "platform/cp932codec.h"
#include "platform/statusbar.h"
#include "testhelpers.h"
#include "uitesthelpers.h"
#include "windows/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Expected monitor text is built with this, since every line the monitor shows from a file ends in
// CR LF.
const QString CRLF = u"\r\n"_s;

// The titles and filter that the scripted dialogs are expected to carry. Any error message the
// tests check starts with errorPrefix.
const QString openTitle = u"ﾌｧｲﾙを開く"_s;
const QString saveAsTitle = u"名前を付けて保存"_s;
const QString selectionTitle = u"選択された内容を保存"_s;
const QString filter = u"テキスト形式ファイル(*.txt)|*.txt|HEXファイル(*.hex)|*.hex|すべてのファイル|*.*"_s;
const QString errorPrefix = u"ｴﾗｰ ："_s;

// Returns the path only if the file opened and every byte was written, otherwise an empty string,
// so callers check isEmpty. WriteOnly truncates an existing file. Empty bytes still give an empty
// file and the path, because write returns 0, which equals the size 0.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// The monitor text box, which every test reads and sets.
Platform::RichTextBox *text1()
{
    return f_cTxEd1->Text1;
}

// The title of the monitor's MDI subwindow, which the document commands keep in step with the
// document name.
QString caption()
{
    return f_cTxEd1->subWindow()->windowTitle();
}

// The caption expected for a document name: a fixed prefix followed by the full name, as
// captionFor(path) in the checks.
QString captionFor(const QString &name)
{
    return u"通信モニター画面 - "_s + name;
}

// The name the document has before any open or save has given it one. Refused or cancelled
// commands must leave it in place.
QString defaultName()
{
    return App::path(u"新規.txt"_s);
}

// Chooses "選択された内容を保存(&K)" from the File menu, opened by keys on the monitor text,
// with `selection` selected in `before + selection + after`.
bool chooseSaveSelection(const QString &before, const QString &selection, const QString &after)
{
    // The main window must own the focus before the text box can take it, and key clicks only
    // reach the focused control.
    Platform::RichTextBox *t = text1();
    f_Main1->activateWindow();
    if (!QTest::qWaitFor([] { return QGuiApplication::focusWindow() == f_Main1->windowHandle(); }))
        return false;
    t->setFocus();
    if (!QTest::qWaitFor([t] { return t->hasFocus(); }))
        return false;
    // Focus first: the monitor puts the caret at the end when it gets the focus.
    t->setText(before + selection + after);
    // Start and length count characters of the text. With before "ab" and selection "c\r\nあ", the
    // start is 2 and the length is 4.
    t->setSelStart(before.size());
    t->setSelLength(selection.size());
    QMenu *menu = f_Main1->fileMenu;
    // Alt+F opens the File menu from the text box, and K picks the item. Both waits make sure the
    // menu really opened and closed.
    QTest::keyClick(t, Qt::Key_F, Qt::AltModifier);
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }))
        return false;
    QTest::keyClick(menu, Qt::Key_K);
    if (!QTest::qWaitFor([menu] { return !menu->isVisible(); }))
        return false;
    f_Main1->activateWindow();
    // True only if the menu set the request flag. The request itself is run later by app.pass(),
    // so the dialog answers can be queued before or after this call.
    return m_Main1.req_SaveSelText == 1;
}

// The same with the monitor holding `monitor` and nothing selected in it, while the chat box has
// the focus and `chat` selected in it.
bool chooseSaveSelectionFromChatBox(const QString &monitor, const QString &chat)
{
    Platform::RichTextBox *t = text1();
    QLineEdit *edit = f_cTxEd1->Combo1->lineEdit();
    f_Main1->activateWindow();
    if (!QTest::qWaitFor([] { return QGuiApplication::focusWindow() == f_Main1->windowHandle(); }))
        return false;
    // The monitor text is set and the caret put at its end before the chat box takes the focus, so
    // the monitor holds no selection.
    t->setText(monitor);
    t->setSelStart(t->Length());
    edit->setFocus();
    if (!QTest::qWaitFor([edit] { return edit->hasFocus(); }))
        return false;
    edit->setText(chat);
    edit->selectAll();
    QMenu *menu = f_Main1->fileMenu;
    QTest::keyClick(edit, Qt::Key_F, Qt::AltModifier);
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }))
        return false;
    QTest::keyClick(menu, Qt::Key_K);
    if (!QTest::qWaitFor([menu] { return !menu->isVisible(); }))
        return false;
    f_Main1->activateWindow();
    // Also checks that the monitor selection stayed empty, so a save must take its content from
    // that empty selection and not from the chat box.
    return m_Main1.req_SaveSelText == 1 && t->SelLength() == 0;
}

} // namespace

// Each slot builds its own AppFixture and opens the link. The _data slots feed rows to the slot of
// the same name.
class tst_Documents : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void newDocumentEmptiesMonitor();
    void opensFile_data();
    void opensFile();
    void openRefused_data();
    void openRefused();
    void failedOpenLeavesNothingToOverwrite_data();
    void failedOpenLeavesNothingToOverwrite();
    void openTooLarge_data();
    void openTooLarge();

    void saveOfNewDocumentAsksName();
    void saveOverwritesExistingSilently();
    void saveAsOntoExistingFile_data();
    void saveAsOntoExistingFile();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void saveSelection();

private:
    // Replaced in init before each test function and row. The previous directory goes away with
    // the old QTemporaryDir, so every row starts with an empty directory.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_Documents::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_Documents::newDocumentEmptiesMonitor()
{
    AppFixture app;
    QVERIFY(app.openLink());
    text1()->setText(u"受信したもの\r\n"_s);
    // The name is set directly without touching the caption. The caption check below therefore
    // proves that the new-document command writes the caption itself.
    m_Main1.Doc_FileName = m_dir->filePath(u"other.txt"_s);

    // Requests are raised by setting the flag and are handled during app.pass(). New document
    // shows no dialog, empties the text and returns to the default name.
    m_Main1.req_OpenNewF = 1;
    app.pass();

    QCOMPARE(text1()->Text(), QString());
    QCOMPARE(m_Main1.Doc_FileName, defaultName());
    QCOMPARE(caption(), captionFor(defaultName()));
    QCOMPARE(app.dialogs.shown.size(), 0);
}

// Columns: the monitor text before opening, the file's bytes, and the monitor text expected after
// it.
void tst_Documents::opensFile_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("after");

    QTest::newRow("empty file") << u"前の文\r\n"_s << QByteArray() << u"前の文\r\n"_s;
    // A last line without a line end still gets CR LF in the monitor, so "one\r\ntwo" ends as
    // "one\r\ntwo\r\n".
    QTest::newRow("last line without line end") << QString() << QByteArray("one\r\ntwo") << u"one\r\ntwo\r\n"_s;
    // The file goes straight after the existing text with no break added, so "de" and the first
    // file line join into one line.
    QTest::newRow("appended to the monitor text")
        << u"abc\r\nde"_s << QByteArray("\x82\xa0\x82\xa2\r\nxyz\r\n") << u"abc\r\ndeあい\r\nxyz\r\n"_s;
    // Both a lone CR and a lone LF come out as CR LF, so "a\rb\nc" gives three lines.
    QTest::newRow("CR alone ends a line, LF alone breaks inside it")
        << QString() << QByteArray("a\rb\nc\r\n\r\n") << u"a\r\nb\r\nc\r\n\r\n"_s;
    // Long lines reach the monitor in several pieces; the line end must not be split.
    for (int length : {65535, 65536, 200000})
        QTest::addRow("line of %d characters", length)
            << u"x"_s << QByteArray(length, 'a') + "\r\nb" << u"x"_s + QString(length, u'a') + CRLF + u"b"_s + CRLF;
}

// Opening shows exactly one Open dialog, whose initial text is the default name. It then appends
// the file, takes its path as the document name and leaves the caret at the end of the text.
void tst_Documents::opensFile()
{
    QFETCH(QString, before);
    QFETCH(QByteArray, file);
    QFETCH(QString, after);

    AppFixture app;
    QVERIFY(app.openLink());
    const QString path = writeFile(m_dir->filePath(u"doc.txt"_s), file);
    QVERIFY(!path.isEmpty());
    text1()->setText(before);

    app.dialogs.answerFile(path);
    m_Main1.req_OpenF = 1;
    app.pass();

    QCOMPARE(app.dialogs.shown.size(), 1);
    const ShownDialog &shown = app.dialogs.shown[0];
    QCOMPARE(shown.kind, ShownDialog::Open);
    QCOMPARE(shown.title, openTitle);
    QCOMPARE(shown.text, defaultName());
    QCOMPARE(shown.filter, filter);
    QCOMPARE(text1()->Text(), after);
    QCOMPARE(m_Main1.Doc_FileName, path);
    QCOMPARE(caption(), captionFor(path));
    QCOMPARE(text1()->SelStart(), after.size());
}

// kind selects what notAFile makes at the path. reason is the text expected inside the brackets of
// the error.
void tst_Documents::openRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");   // what the message says of the path

    QTest::newRow("missing file") << "missing" << u"そのようなﾌｧｲﾙやディレクトリはありません"_s;
    QTest::newRow("FIFO") << "FIFO" << u"名前付きパイプ (FIFO) です"_s;
    QTest::newRow("folder") << "folder" << u"ディレクトリです"_s;
    QTest::newRow("device") << "device" << u"キャラクタデバイスです"_s;
    QTest::newRow("link loop") << "link loop" << u"シンボリックリンクの階層が多すぎます"_s;
}

void tst_Documents::openRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    AppFixture app;
    QVERIFY(app.openLink());
    // An empty path means notAFile could not make that kind here. fileType is recorded so the
    // check at the end shows the refusal left the path as it was.
    const QString path = notAFile(kind, m_dir->path());
    QVERIFY(!path.isEmpty());
    const QString typeBefore = fileType(path);
    // The command is chosen by keys through the menu, so the monitor must hold the focus first.
    QVERIFY(focusWindowControl(f_Main1, text1()));
    text1()->setText(u"そのまま\r\n"_s);

    app.dialogs.answerFile(path);
    QVERIFY(chooseByKeys(text1(), f_Main1->mnu_File1, Qt::Key_O));
    app.pass();   // a FIFO with no writer would hang a reader: this returns at once

    // Dialog 0 is the Open dialog. Dialog 1 is the OK-only error message, which also carries the
    // Open title.
    QCOMPARE(app.dialogs.shown.size(), 2);
    QCOMPARE(app.dialogs.shown[1].title, openTitle);
    QCOMPARE(app.dialogs.shown[1].buttons, int(Platform::MsgOkOnly));
    QCOMPARE(app.dialogs.shown[1].text, errorPrefix + u"ﾌｧｲﾙ %1 を開けません（%2）。"_s.arg(path, reason));
    QCOMPARE(text1()->Text(), u"そのまま\r\n"_s);
    // Not opened: the document is still the one before.
    QCOMPARE(m_Main1.Doc_FileName, defaultName());
    QCOMPARE(caption(), captionFor(defaultName()));
    QCOMPARE(fileType(path), typeBefore);
}

void tst_Documents::failedOpenLeavesNothingToOverwrite_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");   // %1: the file chosen to open

    QTest::newRow("file grows past what the monitor keeps while it is read")
        << "grows" << u"ﾌｧｲﾙ %1 の内容は通信モニター画面に入る 150000 文字を超えるため、開けません。"_s;
    QTest::newRow("reading fails") << "read error" << u"ﾌｧｲﾙ %1 を読み込めません（入力/出力ｴﾗｰです）。"_s;
}

// The document is a file of its own; opening another file fails once the chosen name has
// become the document's; 上書き保存 then writes the document, not the file that failed.
void tst_Documents::failedOpenLeavesNothingToOverwrite()
{
    QFETCH(QString, how);
    QFETCH(QString, message);

    AppFixture app;
    QVERIFY(app.openLink());
    QVERIFY(focusWindowControl(f_Main1, text1()));
    // The limit of 150000 matches the number in the expected "grows" message.
    text1()->setMaxLength(150000);
    text1()->setText(u"元の文書\r\n"_s);
    const QString document = m_dir->filePath(u"document.txt"_s);
    // Save As (key A) to a new file, so the document gets a real name of its own. That name is
    // checked before the failing open.
    app.dialogs.answerFile(document);
    QVERIFY(chooseByKeys(text1(), f_Main1->mnu_File1, Qt::Key_A));
    app.pass();
    QCOMPARE(m_Main1.Doc_FileName, document);

    QString failing;
    bool grown = false;
    // Left unconnected for the read error row, so the disconnect after the open has nothing to
    // undo there.
    QMetaObject::Connection grow;
    if (how == u"grows") {
        // One line fits; the moment the first part of it shows in the monitor, the file gets
        // far more than the monitor keeps. The first piece appended to a monitor shows at once.
        failing = writeFile(m_dir->filePath(u"growing.txt"_s), QByteArray(70000, 'a') + "\r\n");
        QVERIFY(!failing.isEmpty());
        // contentsChange fires for every piece appended, and grown makes the append happen only
        // once. 300 lines of 1002 bytes add 300600 bytes, far past the 150000 limit, while the
        // first 70002-byte line alone fits.
        grow = connect(text1()->document(), &QTextDocument::contentsChange, this, [&] {
            if (grown)
                return;
            grown = true;
            QFile f(failing);
            QVERIFY(f.open(QIODevice::Append));
            const QByteArray line = QByteArray(1000, 'b') + "\r\n";
            QCOMPARE(f.write(line.repeated(300)), line.size() * 300);
        });
    } else {
        // A regular file by its type that cannot be read from its start.
        failing = u"/proc/self/mem"_s;
        // Skipped where the path is missing or is not reported as a regular file.
        if (!QFileInfo(failing).isFile())
            QSKIP("no /proc/self/mem here");
    }

    app.dialogs.answerFile(failing);
    QVERIFY(chooseByKeys(text1(), f_Main1->mnu_File1, Qt::Key_O));
    app.pass();
    disconnect(grow);
    if (how == u"grows") {
        QVERIFY(grown);
        // Part of the file went into the monitor before the failure.
        QVERIFY(text1()->Text().contains(QString(70000, u'a') + CRLF));
    }
    // Exactly one message appears, and the document name and caption stay those of document.txt.
    QCOMPARE(app.dialogs.messageTexts(), QStringList{errorPrefix + message.arg(failing)});
    QCOMPARE(app.dialogs.shown.last().title, openTitle);
    QCOMPARE(m_Main1.Doc_FileName, document);
    QCOMPARE(caption(), captionFor(document));

    // Read before the save so the last check proves the save did not write into the file that
    // failed to open.
    const QByteArray failingBytes = readBytes(failing);
    QVERIFY(chooseByKeys(text1(), f_Main1->mnu_File1, Qt::Key_S));
    app.pass();
    // Save As, the Open dialog and its error make three dialogs. The save itself shows nothing,
    // because the document already has a name.
    QCOMPARE(app.dialogs.shown.size(), 3);   // no question, no error
    // The document receives the monitor text as it now is, encoded with the codec. For the grows
    // row this includes the part read before the failure.
    QCOMPARE(readBytes(document), Cp932::encode(text1()->Text()));
    QCOMPARE(readBytes(failing), failingBytes);
}

// Line ends count two characters each, and a lone CR becomes CR LF. "exactly the limit" is 16 + 2
// + 2 = 20. "one over" is 17 + 2 + 2 = 21. Eleven CRs give 22 characters.
void tst_Documents::openTooLarge_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("after");

    // The monitor keeps 20 characters here.
    QTest::newRow("exactly the limit") << QString() << QByteArray("0123456789abcdef\r\n") + "\r" << true
                                       << u"0123456789abcdef\r\n\r\n"_s;
    QTest::newRow("one over the limit") << QString() << QByteArray("0123456789abcdefg\r\n\r\n") << false << QString();
    QTest::newRow("line ends make it too large") << QString() << QByteArray(11, '\r') << false << QString();
    QTest::newRow("far too large") << QString() << QByteArray(50, 'a') << false << QString();
    QTest::newRow("double-byte characters count one each")
        << QString() << QByteArray("\x82\xa0").repeated(18) << true << QString(18, QChar(0x3042)) + CRLF;
    // The limit applies to the file alone. Here 12 old plus 12 new characters make 24, so
    // "old1\r\n" (6 characters) is dropped to leave 18.
    QTest::newRow("fits, pushing out the oldest monitor lines")
        << u"old1\r\nold2\r\n"_s << QByteArray("0123456789\r\n") << true << u"old2\r\n0123456789\r\n"_s;
}

void tst_Documents::openTooLarge()
{
    QFETCH(QString, before);
    QFETCH(QByteArray, file);
    QFETCH(bool, opens);
    QFETCH(QString, after);

    AppFixture app;
    QVERIFY(app.openLink());
    // Matches the 20 in the rows and in the expected message.
    text1()->setMaxLength(20);
    const QString path = writeFile(m_dir->filePath(u"big.txt"_s), file);
    QVERIFY(!path.isEmpty());
    text1()->setText(before);

    app.dialogs.answerFile(path);
    m_Main1.req_OpenF = 1;
    app.pass();

    if (opens) {
        QCOMPARE(app.dialogs.messageTexts(), QStringList());
        QCOMPARE(text1()->Text(), after);
        QCOMPARE(m_Main1.Doc_FileName, path);
        QCOMPARE(caption(), captionFor(path));
        // Only the last row has monitor text to push out, so only that row expects the status
        // message.
        if (!before.isEmpty())
            QCOMPARE(f_Main1->StatusBar1->Panels(1), u"古い受信ﾃﾞｰﾀを削除しました"_s);
    } else {
        QCOMPARE(app.dialogs.messageTexts(),
                 QStringList{errorPrefix + u"ﾌｧｲﾙ "_s + path + u" の内容は通信モニター画面に入る 20 文字を超えるため、開けません。"_s});
        QCOMPARE(app.dialogs.shown.last().title, openTitle);
        QCOMPARE(text1()->Text(), before);
        // Refused, not opened: a later save cannot put the monitor text in place of the file.
        QCOMPARE(m_Main1.Doc_FileName, defaultName());
        QCOMPARE(caption(), captionFor(defaultName()));
    }
}

// Saving with only the default name acts as Save As: one Save dialog, then the file is written and
// named.
void tst_Documents::saveOfNewDocumentAsksName()
{
    AppFixture app;
    QVERIFY(app.openLink());
    const QString monitor = u"行1\r\n行2"_s;
    text1()->setText(monitor);
    const QString path = m_dir->filePath(u"saved.txt"_s);

    app.dialogs.answerFile(path);
    m_Main1.req_SaveF = 1;
    // Two passes are run. The check below expects the Save As request to be cleared by the end of
    // them.
    app.pass(2);

    QCOMPARE(m_Main1.req_SaveNewF, int16_t(0));
    QCOMPARE(app.dialogs.shown.size(), 1);
    const ShownDialog &shown = app.dialogs.shown[0];
    QCOMPARE(shown.kind, ShownDialog::Save);
    QCOMPARE(shown.title, saveAsTitle);
    QCOMPARE(shown.text, defaultName());
    QCOMPARE(shown.filter, filter);
    // The monitor text is written in the codec's bytes, and no line end is added after the last
    // line.
    QCOMPARE(readBytes(path), QByteArray("\x8d\x73" "1\r\n\x8d\x73" "2"));
    QCOMPARE(m_Main1.Doc_FileName, path);
    QCOMPARE(caption(), captionFor(path));
    QCOMPARE(text1()->SelStart(), monitor.size());
}

// A document with a name is overwritten with no dialog. The longer old content is truncated,
// leaving exactly "new".
void tst_Documents::saveOverwritesExistingSilently()
{
    AppFixture app;
    QVERIFY(app.openLink());
    const QString path = writeFile(m_dir->filePath(u"doc.txt"_s), "old text that is longer\r\n");
    QVERIFY(!path.isEmpty());
    m_Main1.Doc_FileName = path;
    text1()->setText(u"new"_s);

    m_Main1.req_SaveF = 1;
    app.pass(2);

    QCOMPARE(app.dialogs.shown.size(), 0);
    QCOMPARE(readBytes(path), QByteArray("new"));
    QCOMPARE(caption(), captionFor(path));
}

void tst_Documents::saveAsOntoExistingFile_data()
{
    QTest::addColumn<int>("answer");

    QTest::newRow("OK replaces the file") << int(Platform::MsgOk);
    QTest::newRow("Cancel leaves file and name") << int(Platform::MsgCancel);
}

// Save As onto an existing file asks an OK/Cancel question after the file dialog. Cancel must
// leave both the file and the default name.
void tst_Documents::saveAsOntoExistingFile()
{
    QFETCH(int, answer);

    AppFixture app;
    QVERIFY(app.openLink());
    const QString path = writeFile(m_dir->filePath(u"there.txt"_s), "kept\r\n");
    QVERIFY(!path.isEmpty());
    text1()->setText(u"monitor"_s);

    app.dialogs.answerFile(path);
    app.dialogs.answerMessage(answer);
    m_Main1.req_SaveNewF = 1;
    app.pass();

    QCOMPARE(app.dialogs.shown.size(), 2);
    QCOMPARE(app.dialogs.shown[1].title, saveAsTitle);
    QCOMPARE(app.dialogs.shown[1].buttons, int(Platform::MsgOkCancel));
    if (answer == Platform::MsgOk) {
        QCOMPARE(readBytes(path), QByteArray("monitor"));
        QCOMPARE(m_Main1.Doc_FileName, path);
        QCOMPARE(caption(), captionFor(path));
    } else {
        QCOMPARE(readBytes(path), QByteArray("kept\r\n"));
        QCOMPARE(m_Main1.Doc_FileName, defaultName());
        QCOMPARE(caption(), captionFor(defaultName()));
    }
}

// "full" caps file size at 100 bytes against a 200-character monitor. "through" puts the target
// under a regular file. "fifo" makes the target a named pipe.
void tst_Documents::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("target");

    QTest::newRow("save, disk full") << "save" << "full";
    QTest::newRow("save as, disk full") << "saveas" << "full";
    QTest::newRow("save as, path through a file") << "saveas" << "through";
    QTest::newRow("save as onto a FIFO") << "saveas" << "fifo";
    QTest::newRow("selection, disk full") << "selection" << "full";
    QTest::newRow("selection onto a FIFO") << "selection" << "fifo";
}

void tst_Documents::failedSaveKeepsOldFile()
{
    QFETCH(QString, command);
    QFETCH(QString, target);

    AppFixture app;
    QVERIFY(app.openLink());
    const QByteArray old("the old file\r\n");
    const QString oldPath = writeFile(m_dir->filePath(u"old.txt"_s), old);
    QVERIFY(!oldPath.isEmpty());
    QString path = oldPath;
    if (target == u"through") {
        path = oldPath + u"/inside.txt"_s;
    } else if (target == u"fifo") {
        path = m_dir->filePath(u"pipe.txt"_s);
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    }
    // 200 one-byte characters, twice the 100-byte cap of the "full" rows.
    const QString monitor = QString(200, u'x');
    text1()->setText(monitor);
    QString title = command == u"selection" ? selectionTitle : saveAsTitle;

    {
        // The cap lives only inside this block, so the reads and the directory listing below run
        // without it.
        std::unique_ptr<FileSizeLimit> limit;
        if (target == u"full") {
            limit = std::make_unique<FileSizeLimit>(100);
            QVERIFY(limit->active());
        }
        if (command == u"save") {
            m_Main1.Doc_FileName = oldPath;
            m_Main1.req_SaveF = 1;
            title = u"上書き保存"_s;
        } else if (command == u"saveas") {
            app.dialogs.answerFile(path);
            // The overwrite question only comes up when the chosen file is old.txt itself. The
            // FIFO and "through" paths do not exist as files.
            if (path == oldPath)
                app.dialogs.answerMessage(Platform::MsgOk);
            m_Main1.req_SaveNewF = 1;
        } else {
            app.dialogs.answerFile(path);
            if (path == oldPath)
                app.dialogs.answerMessage(Platform::MsgOk);
            // The selection covers the whole monitor text, so the full 200 characters are saved.
            QVERIFY(chooseSaveSelection(QString(), monitor, QString()));
        }
        app.pass();
    }

    const QStringList messages = app.dialogs.messageTexts();
    QVERIFY(!messages.isEmpty());
    QVERIFY2(messages.last().startsWith(errorPrefix + u"ﾌｧｲﾙ "_s), qPrintable(messages.last()));
    QCOMPARE(app.dialogs.shown.last().title, title);
    QCOMPARE(readBytes(oldPath), old);
    // QDir::System is included so the FIFO is listed. Only old.txt, plus the FIFO for its rows,
    // may remain.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(),
             target == u"fifo" ? 2 : 1);   // no temporary file left behind
    if (target == u"fifo") {
        // The FIFO must still be a FIFO, not replaced by a regular file of the same name.
        struct stat st {};
        QVERIFY(::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    }
    // A failed Save As must not take the chosen name for the document.
    if (command == u"saveas")
        QCOMPARE(m_Main1.Doc_FileName, defaultName());
}

void tst_Documents::saveSelection()
{
    AppFixture app;
    QVERIFY(app.openLink());
    const QString name = m_dir->filePath(u"doc.txt"_s);
    m_Main1.Doc_FileName = name;
    // Name and caption are set together, so the checks below show that saving a selection changes
    // neither.
    f_cTxEd1->frmCaption(name);
    const QString path = m_dir->filePath(u"part.txt"_s);

    // A selection across a line break, saved with CR LF after it.
    app.dialogs.answerFile(path);
    // The saved bytes are "c", CR LF, the encoded あ and a CR LF added after it.
    QVERIFY(chooseSaveSelection(u"ab"_s, u"c\r\nあ"_s, u"d\r\n"_s));
    app.pass();
    QCOMPARE(app.dialogs.shown.size(), 1);
    QCOMPARE(app.dialogs.shown[0].kind, ShownDialog::Save);
    QCOMPARE(app.dialogs.shown[0].title, selectionTitle);
    QCOMPARE(app.dialogs.shown[0].text, defaultName());
    QCOMPARE(app.dialogs.shown[0].filter, filter);
    QCOMPARE(readBytes(path), QByteArray("c\r\n\x82\xa0\r\n"));
    QCOMPARE(m_Main1.Doc_FileName, name);
    QCOMPARE(caption(), captionFor(name));

    // Nothing selected in the monitor while the chat box holds a selection, which the menu
    // offers the item for: the file holds only CR LF (after the overwrite question).
    app.dialogs.answerFile(path);
    app.dialogs.answerMessage(Platform::MsgOk);
    QVERIFY(chooseSaveSelectionFromChatBox(u"monitor\r\n"_s, u"chat"_s));
    app.pass();
    // The second Save dialog comes first, then the overwrite question as dialog 2, because
    // part.txt now exists.
    QCOMPARE(app.dialogs.shown.size(), 3);
    QCOMPARE(app.dialogs.shown[2].title, selectionTitle);
    // The monitor selection is empty, so only the added CR LF is written.
    QCOMPARE(readBytes(path), QByteArray("\r\n"));
    QCOMPARE(m_Main1.Doc_FileName, name);
    QCOMPARE(caption(), captionFor(name));

    // The item's key, Ctrl+W, with a selection in the monitor.
    Platform::RichTextBox *t = text1();
    t->setFocus();
    QVERIFY(QTest::qWaitFor([t] { return t->hasFocus(); }));
    t->setText(u"one\r\ntwo"_s);
    // "one\r\n" is 5 characters, so start 5 and length 3 select "two", which is saved followed by
    // CR LF.
    t->setSelStart(5);
    t->setSelLength(3);
    app.dialogs.answerFile(path);
    app.dialogs.answerMessage(Platform::MsgOk);
    QTest::keyClick(t, Qt::Key_W, Qt::ControlModifier);
    // The shortcut sets the request flag at once. The save itself happens in the pass that
    // follows.
    QCOMPARE(m_Main1.req_SaveSelText, int16_t(1));
    app.pass();
    QCOMPARE(readBytes(path), QByteArray("two\r\n"));
}

// Runs every slot of tst_Documents under a QApplication-based main.
QTEST_MAIN(tst_Documents)
#include "tst_documents.moc"
