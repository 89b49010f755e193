// The monitor's text box: CR LF positions over a document that keeps one separator per line
// break, insertion and its colour, keys, saving.
#include "platform/cp932codec.h"
#include "platform/platformerror.h"
#include "platform/richtextbox.h"

#include "filesizelimit.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

using Platform::RichTextBox;

namespace {

constexpr int32_t Red = 255;
constexpr int32_t Blue = 255 * 65536;

// Colour of the character at CR LF position `pos` (0-based), as 32-bit red-low.
int32_t colorAt(const RichTextBox &box, qsizetype pos)
{
    const int docPos = box.toDocPos(pos);
    QTextCursor c(box.document());
    c.setPosition(docPos + 1);
    const QColor color = c.charFormat().foreground().color();
    return color.red() + 256 * color.green() + 65536 * color.blue();
}

} // namespace

class tst_RichTextBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textHasCrLfBreaks_data();
    void textHasCrLfBreaks();
    void selectionPositions_data();
    void selectionPositions();
    void selTextReplacesSelection();
    void appendAtEndDropsSelection();
    void lengthFollowsEveryEdit();
    void appendsCollectedWithinAFrame();
    void positionsAcrossManyLines();
    void insertedTextTakesSelColor();
    void typingOverSelectionTakesInsertColor();
    void setSelColorRecoloursSelection();
    void keysInsertText_data();
    void keysInsertText();
    void inputMethodCommitIsInserted();
    void pasteNormalisesLineBreaks();
    void lastLine();
    void saveFileWritesCp932();
    void saveFileFailureKeepsOldFile();
};

void tst_RichTextBox::textHasCrLfBreaks_data()
{
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("text");
    QTest::newRow("CR LF") << "ab\r\ncd" << "ab\r\ncd";
    QTest::newRow("lone CR") << "ab\rcd" << "ab\r\ncd";
    QTest::newRow("lone LF") << "ab\ncd" << "ab\r\ncd";
    QTest::newRow("LF CR is two breaks") << "ab\n\rcd" << "ab\r\n\r\ncd";
    QTest::newRow("mixed") << "a\rb\nc\r\nd" << "a\r\nb\r\nc\r\nd";
    QTest::newRow("trailing break") << "abc\r\n" << "abc\r\n";
    QTest::newRow("only breaks") << "\r\n\r\r\n" << "\r\n\r\n\r\n";
    QTest::newRow("CR at the very end") << "abc\r" << "abc\r\n";
    QTest::newRow("Japanese") << QString::fromUtf8("日本語\r\nｶﾅ") << QString::fromUtf8("日本語\r\nｶﾅ");
    QTest::newRow("empty") << "" << "";
}

void tst_RichTextBox::textHasCrLfBreaks()
{
    QFETCH(QString, inserted);
    QFETCH(QString, text);

    RichTextBox viaSetText;
    viaSetText.setText(inserted);
    QCOMPARE(viaSetText.Text(), text);
    QCOMPARE(viaSetText.Length(), text.size());

    RichTextBox viaSelText;
    viaSelText.setText(QStringLiteral("<>"));
    viaSelText.setSelStart(1);
    viaSelText.setSelText(inserted);
    QCOMPARE(viaSelText.Text(), QStringLiteral("<") + text + QStringLiteral(">"));
    QCOMPARE(viaSelText.SelStart(), 1 + text.size());

    RichTextBox viaAppend;
    viaAppend.AppendAtEnd(inserted);
    QCOMPARE(viaAppend.Text(), text);
    QCOMPARE(viaAppend.SelStart(), text.size());
}

void tst_RichTextBox::selectionPositions_data()
{
    // Text: "ab" CR LF "cd" CR LF CR LF "ef"  (positions: a0 b1 CR2 LF3 c4 d5 CR6 LF7 CR8 LF9 e10 f11)
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<qsizetype>("selStart");
    QTest::addColumn<qsizetype>("selLength");
    QTest::addColumn<QString>("selText");
    QTest::newRow("start, nothing") << qsizetype(0) << qsizetype(0) << qsizetype(0) << qsizetype(0) << "";
    QTest::newRow("first line") << qsizetype(0) << qsizetype(2) << qsizetype(0) << qsizetype(2) << "ab";
    QTest::newRow("line with its break") << qsizetype(0) << qsizetype(4) << qsizetype(0) << qsizetype(4) << "ab\r\n";
    QTest::newRow("after first break") << qsizetype(4) << qsizetype(2) << qsizetype(4) << qsizetype(2) << "cd";
    QTest::newRow("across a break") << qsizetype(1) << qsizetype(4) << qsizetype(1) << qsizetype(4) << "b\r\nc";
    QTest::newRow("empty line") << qsizetype(8) << qsizetype(2) << qsizetype(8) << qsizetype(2) << "\r\n";
    QTest::newRow("after two breaks") << qsizetype(10) << qsizetype(2) << qsizetype(10) << qsizetype(2) << "ef";
    QTest::newRow("between CR and LF falls back") << qsizetype(3) << qsizetype(0) << qsizetype(2) << qsizetype(0) << "";
    QTest::newRow("length ending between CR and LF") << qsizetype(4) << qsizetype(3) << qsizetype(4) << qsizetype(2) << "cd";
    QTest::newRow("end") << qsizetype(12) << qsizetype(0) << qsizetype(12) << qsizetype(0) << "";
    QTest::newRow("past the end") << qsizetype(99) << qsizetype(5) << qsizetype(12) << qsizetype(0) << "";
    QTest::newRow("length past the end") << qsizetype(10) << qsizetype(99) << qsizetype(10) << qsizetype(2) << "ef";
    QTest::newRow("negative start") << qsizetype(-3) << qsizetype(1) << qsizetype(0) << qsizetype(1) << "a";
    QTest::newRow("everything") << qsizetype(0) << qsizetype(12) << qsizetype(0) << qsizetype(12) << "ab\r\ncd\r\n\r\nef";
}

void tst_RichTextBox::selectionPositions()
{
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, length);
    QFETCH(qsizetype, selStart);
    QFETCH(qsizetype, selLength);
    QFETCH(QString, selText);

    RichTextBox box;
    box.setText(QStringLiteral("ab\r\ncd\r\n\r\nef"));
    box.setSelStart(start);
    box.setSelLength(length);
    QCOMPARE(box.SelStart(), selStart);
    QCOMPARE(box.SelLength(), selLength);
    QCOMPARE(box.SelText(), selText);
    QCOMPARE(box.fromDocPos(box.toDocPos(selStart)), selStart);
}

void tst_RichTextBox::selTextReplacesSelection()
{
    RichTextBox box;
    box.setText(QStringLiteral("one\r\ntwo\r\nthree"));
    box.setSelStart(5);
    box.setSelLength(5);   // "two" CR LF
    box.setSelText(QStringLiteral("2\r"));
    QCOMPARE(box.Text(), QStringLiteral("one\r\n2\r\nthree"));
    QCOMPARE(box.SelStart(), 8);
    QCOMPARE(box.SelLength(), 0);
}

void tst_RichTextBox::appendAtEndDropsSelection()
{
    RichTextBox box;
    box.setText(QStringLiteral("abc\r\ndef"));
    box.setSelStart(1);
    box.setSelLength(2);
    box.AppendAtEnd(QStringLiteral("\rgh"));
    QCOMPARE(box.Text(), QStringLiteral("abc\r\ndef\r\ngh"));
    QCOMPARE(box.SelStart(), box.Length());
    QCOMPARE(box.SelLength(), 0);
}

void tst_RichTextBox::lengthFollowsEveryEdit()
{
    // Length is computed from the document's counts, never from the text: check it against
    // the text after edits of every kind, typing included.
    RichTextBox box;
    const auto check = [&box] { QCOMPARE(box.Length(), box.Text().size()); };
    check();
    box.AppendAtEnd(QStringLiteral("line 1\r\nline 2\r"));
    check();
    box.setSelStart(3);
    box.setSelLength(6);
    box.setSelText(QString());
    check();
    box.setSelStart(box.Length());
    QTest::keyClicks(&box, QStringLiteral("xy"));
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Return);
    check();
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_Delete);
    check();
    QCOMPARE(box.Length(), 0);
}

void tst_RichTextBox::appendsCollectedWithinAFrame()
{
    RichTextBox box;
    box.setText(QStringLiteral("abc"));
    box.setSelStart(1);
    box.setSelLength(1);
    for (int i = 0; i < 50; ++i)
        box.AppendAtEnd(QStringLiteral("\r%1").arg(i % 10));
    // Whatever is still waiting, every operation sees all of it, with the caret at the end.
    QCOMPARE(box.Length(), 3 + 50 * 3);
    QCOMPARE(box.SelStart(), box.Length());
    QCOMPARE(box.SelLength(), 0);
    QVERIFY(box.Text().endsWith(QStringLiteral("\r\n8\r\n9")));

    // Without anyone asking, the waiting pieces reach the document within a frame.
    box.AppendAtEnd(QStringLiteral("\rlast"));
    QTRY_VERIFY(box.document()->toPlainText().endsWith(QStringLiteral("\nlast")));
    QCOMPARE(box.Text().size(), box.Length());

    // Text replaced while pieces wait: they go with the rest.
    box.AppendAtEnd(QStringLiteral("1"));
    box.AppendAtEnd(QStringLiteral("2"));
    box.setText(QStringLiteral("new"));
    QCOMPARE(box.Text(), QStringLiteral("new"));
    QTest::qWait(60);
    QCOMPARE(box.document()->toPlainText(), QStringLiteral("new"));
}

void tst_RichTextBox::positionsAcrossManyLines()
{
    // Enough lines that the box keeps them in several blocks: positions, selections and edits
    // must not see where one block ends and the next begins.
    QString expected;
    RichTextBox box;
    for (int i = 0; i < 600; ++i) {
        const QString line = QStringLiteral("line %1 ").arg(i) + QString(i % 37, u'x') + QStringLiteral("\r\n");
        expected += line;
        box.AppendAtEnd(line);
    }
    QCOMPARE(box.Text(), expected);
    QVERIFY(box.document()->blockCount() > 2);
    QCOMPARE(box.Length(), expected.size());

    for (qsizetype pos = 0; pos <= expected.size(); ++pos) {
        if (pos > 0 && expected.at(pos - 1) == u'\r')
            continue;   // between CR and LF
        QCOMPARE(box.fromDocPos(box.toDocPos(pos)), pos);
    }
    for (qsizetype pos = 0; pos + 40 < expected.size(); pos += 97) {
        if (pos > 0 && expected.at(pos - 1) == u'\r')
            continue;
        box.setSelStart(pos);
        box.setSelLength(40);
        QCOMPARE(box.SelStart(), pos);
        QString want = expected.mid(pos, 40);
        if (want.endsWith(u'\r'))
            want.chop(1);   // a selection cannot end between CR and LF
        QCOMPARE(box.SelText(), want);
    }

    // Replace a stretch that spans the start of the second block, then join two lines there.
    const qsizetype blockStart = box.fromDocPos(box.document()->findBlockByNumber(1).position());
    QCOMPARE(expected.mid(blockStart - 2, 2), QStringLiteral("\r\n"));
    box.setSelStart(blockStart - 10);
    box.setSelLength(20);
    box.setSelText(QStringLiteral("<\r>"));
    expected.replace(blockStart - 10, 20, QStringLiteral("<\r\n>"));
    QCOMPARE(box.Text(), expected);
    QCOMPARE(box.Length(), expected.size());

    const qsizetype joined = expected.indexOf(QStringLiteral("\r\n"), blockStart) + 2;
    box.setSelStart(joined);
    QTest::keyClick(&box, Qt::Key_Backspace);
    expected.remove(joined - 2, 2);
    QCOMPARE(box.Text(), expected);
    QCOMPARE(box.Length(), expected.size());
    QCOMPARE(box.SelStart(), joined - 2);

    box.setSelStart(0);
    box.setSelLength(box.Length());
    box.setSelText(QString());
    QCOMPARE(box.Length(), 0);
    QCOMPARE(box.Text(), QString());
}

void tst_RichTextBox::insertedTextTakesSelColor()
{
    RichTextBox box;
    box.setSelColor(Red);
    box.AppendAtEnd(QStringLiteral("red\r\n"));
    box.setSelColor(Blue);
    box.setSelText(QStringLiteral("blue"));
    QCOMPARE(box.SelColor(), Blue);
    QCOMPARE(colorAt(box, 0), Red);
    QCOMPARE(colorAt(box, 2), Red);
    QCOMPARE(colorAt(box, 5), Blue);
    QCOMPARE(colorAt(box, 8), Blue);
}

void tst_RichTextBox::typingOverSelectionTakesInsertColor()
{
    RichTextBox box;
    box.setSelColor(Blue);
    box.setText(QStringLiteral("abc"));
    box.setSelStart(1);
    box.setSelLength(1);
    box.setInsertColor(Red);
    QCOMPARE(colorAt(box, 1), Blue);   // the selection keeps its colour
    QTest::keyClick(&box, Qt::Key_Z);
    QCOMPARE(box.Text(), QStringLiteral("azc"));
    QCOMPARE(colorAt(box, 0), Blue);
    QCOMPARE(colorAt(box, 1), Red);
    QCOMPARE(colorAt(box, 2), Blue);
}

void tst_RichTextBox::setSelColorRecoloursSelection()
{
    RichTextBox box;
    box.setSelColor(Blue);
    box.setText(QStringLiteral("ab\r\ncd"));
    box.setSelStart(1);
    box.setSelLength(4);   // b CR LF c
    box.setSelColor(Red);
    QCOMPARE(colorAt(box, 0), Blue);
    QCOMPARE(colorAt(box, 1), Red);
    QCOMPARE(colorAt(box, 4), Red);
    QCOMPARE(colorAt(box, 5), Blue);
}

void tst_RichTextBox::keysInsertText_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << "abc|a";
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << "abc|\r\n";
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "abc|\r\n";
    QTest::newRow("Shift+Enter is a line break too") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "abc|\r\n";
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << "abc|\t";
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << "abc";
}

void tst_RichTextBox::keysInsertText()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);

    QWidget window;
    auto *box = new RichTextBox(&window);
    new RichTextBox(&window);   // somewhere Tab could move the focus to
    box->setText(QStringLiteral("abc|"));
    box->setSelStart(box->Length());
    QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(box->Text(), text);
}

void tst_RichTextBox::inputMethodCommitIsInserted()
{
    RichTextBox box;
    box.setSelColor(Red);
    box.setText(QStringLiteral("ab"));
    box.setSelStart(2);
    QInputMethodEvent preedit(QString::fromUtf8("かんじ"), {});
    QCoreApplication::sendEvent(&box, &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("漢字"));
    QCoreApplication::sendEvent(&box, &commit);
    QCOMPARE(box.Text(), QString::fromUtf8("ab漢字"));
    QCOMPARE(colorAt(box, 3), Red);
}

void tst_RichTextBox::pasteNormalisesLineBreaks()
{
    RichTextBox box;
    QGuiApplication::clipboard()->setText(QStringLiteral("x\ry\nz"));
    box.paste();
    QCOMPARE(box.Text(), QStringLiteral("x\r\ny\r\nz"));
    QCOMPARE(box.Length(), 7);
}

void tst_RichTextBox::lastLine()
{
    RichTextBox box;
    QCOMPARE(box.LastLine(), QString());
    box.setText(QStringLiteral("one"));
    QCOMPARE(box.LastLine(), QStringLiteral("one"));
    box.AppendAtEnd(QStringLiteral("\r\ntwo\r\nthree"));
    QCOMPARE(box.LastLine(), QStringLiteral("three"));
    box.AppendAtEnd(QStringLiteral("\r\n"));
    QCOMPARE(box.LastLine(), QString());
}

void tst_RichTextBox::saveFileWritesCp932()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    RichTextBox box;
    const QString text = QString::fromUtf8("日本語 ｶﾅ\\\r\n～") + QChar(Cp932::placeholderBase + 0xFF) + QStringLiteral("\r\n");
    box.setText(text);
    box.SaveFile(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), Cp932::encode(text));
    QCOMPARE(Cp932::encode(text).right(5), QByteArray("\x81\x60\xFF\r\n"));
}

void tst_RichTextBox::saveFileFailureKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents\r\n");
    }
    RichTextBox box;
    box.setText(QString(4096, u'x'));

#ifdef Q_OS_UNIX
    {
        // The disk "fills" after 100 bytes: the save fails part-way through.
        FileSizeLimit limit(100);
        QVERIFY(limit.active());
        try {
            box.SaveFile(path);
            QFAIL("a save that cannot be written must fail");
        } catch (const Platform::Error &e) {
            QCOMPARE(e.number(), int(Platform::errFile));
            QVERIFY(e.description().contains(path));
        }
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old contents\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.txt")});
#endif

    // A folder that does not exist: nothing can be written.
    QVERIFY_THROWS_EXCEPTION(Platform::Error, box.SaveFile(dir.filePath(QStringLiteral("missing/out.txt"))));
}

QTEST_MAIN(tst_RichTextBox)
#include "tst_richtextbox.moc"
