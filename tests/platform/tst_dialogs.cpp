/*
 * Tests the dialog layer in two modes. With a ScriptedDialogs object alive, MsgBox and
 * CommonDialog calls are recorded and answered from a queue without any window. Without it, the Qt
 * host shows real QMessageBox, QFileDialog, QFontDialog and QColorDialog windows, which whenModal
 * drives from a timer while exec() waits. initTestCase must run first: it points Qt's settings at
 * a temporary directory, loads Qt's Japanese translations and installs the Qt host that
 * ScriptedDialogs temporarily replaces. The checks cover cancel errors, persistence of answered
 * properties, filter conversion, message box layout and copying, caption language, file list
 * columns and font substitution.
 */
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/platformerror.h"
#include "platform/qtdialogs.h"

#include "scripteddialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>

using namespace Qt::StringLiterals;

using namespace Platform;

namespace {

// Runs `act` on the next modal dialog as soon as it is up, while the code under test waits in
// its exec(). A dialog that `act` left open (a failed check) is rejected, so nothing hangs.
void whenModal(std::function<void(QWidget *)> act)
{
    // The callable lives in a shared_ptr that the lambda captures, so every rescheduled timer shot
    // calls the same function after whenModal has returned.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, poll] {
        // No modal widget yet means the dialog is not up, so the check is retried every 10 ms
        // until it is.
        if (QWidget *w = QApplication::activeModalWidget()) {
            // QPointer turns null if act closes and deletes the dialog, so the visibility check
            // below never touches a dead widget.
            QPointer<QWidget> dialog(w);
            act(w);
            if (auto *d = qobject_cast<QDialog *>(dialog.data()); d && d->isVisible())
                d->reject();
        } else
            QTimer::singleShot(10, *poll);
    };
    // The first poll only runs once the event loop spins, which happens inside the dialog's
    // exec(). whenModal must therefore be called before the call that opens the dialog.
    QTimer::singleShot(0, *poll);
}

enum class Show { Open, Save, Font, Color };

// Lets a data-driven test run one body against any of the four CommonDialog dialogs.
void show(CommonDialog &dialog, Show which)
{
    switch (which) {
    case Show::Open: dialog.ShowOpen(); break;
    case Show::Save: dialog.ShowSave(); break;
    case Show::Font: dialog.ShowFont(); break;
    case Show::Color: dialog.ShowColor(); break;
    }
}

} // namespace

// Needed so that QTest::addColumn<Show> and QFETCH can carry the enum.
Q_DECLARE_METATYPE(Show)

class tst_Dialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt's file dialog keeps its state (column widths, places) in the user's settings;
        // here it starts from Qt's defaults every time and leaves the user's settings alone.
        QVERIFY(m_config.isValid());
        // Set before any dialog is created; m_config lives as long as the test object.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        // A system that is not Japanese (the test also runs under LC_ALL=C): Qt's own texts
        // are Japanese all the same.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY2(installQtTranslations(), "Qt's Japanese translations (qt6-translations-l10n) are missing");
        installQtDialogHost();
    }

    void scriptedMessageBoxIsRecordedAndAnswered()
    {
        ScriptedDialogs dialogs;
        // Only one answer is queued, so the second MsgBox finds none and gets the unscripted OK.
        dialogs.answerMessage(MsgCancel);
        const QString text = u"ﾌｧｲﾙを送信します。\r/tmp/a.txt"_s;
        QCOMPARE(MsgBox(text, MsgOkCancel, u"ﾌｧｲﾙ送信"_s), int(MsgCancel));
        // Unscripted: OK.
        QCOMPARE(MsgBox(u"完了"_s, MsgOkOnly, u"題"_s), int(MsgOk));

        // Every call is recorded in order, answered or not.
        QCOMPARE(dialogs.shown.size(), 2);
        QCOMPARE(dialogs.shown[0].kind, ShownDialog::MessageBox);
        QCOMPARE(dialogs.shown[0].title, u"ﾌｧｲﾙ送信"_s);
        QCOMPARE(dialogs.shown[0].text, text);
        QCOMPARE(dialogs.shown[0].buttons, int(MsgOkCancel));
        QCOMPARE(dialogs.shown[1].buttons, int(MsgOkOnly));
        QCOMPARE(dialogs.messageTexts(), QStringList({text, u"完了"_s}));
        // Zero confirms that the queued Cancel was consumed by the first box.
        QCOMPARE(dialogs.pendingAnswers(), 0);
    }

    void scriptedHostIsRemovedWithIt()
    {
        DialogHost *qtHost = &dialogHost();
        {
            ScriptedDialogs dialogs;
            // Constructing ScriptedDialogs makes dialogHost() return it; leaving the scope must
            // hand back the Qt host.
            QCOMPARE(&dialogHost(), static_cast<DialogHost *>(&dialogs));
        }
        QCOMPARE(&dialogHost(), qtHost);
    }

    void cancelWithCancelErrorThrows_data()
    {
        QTest::addColumn<Show>("which");
        QTest::addColumn<bool>("scriptedCancel");
        // Two ways to cancel: an installed script with nothing queued for file, font or colour
        // dialogs cancels them, unlike message boxes; cancelNext does so explicitly.
        QTest::newRow("open, script empty") << Show::Open << false;
        QTest::newRow("save, cancelNext") << Show::Save << true;
        QTest::newRow("font, script empty") << Show::Font << false;
        QTest::newRow("colour, cancelNext") << Show::Color << true;
    }

    void cancelWithCancelErrorThrows()
    {
        QFETCH(Show, which);
        QFETCH(bool, scriptedCancel);
        ScriptedDialogs dialogs;
        if (scriptedCancel)
            dialogs.cancelNext();
        CommonDialog dialog;
        dialog.FileName = u"/tmp/keep.txt"_s;
        dialog.CancelError = true;
        try {
            show(dialog, which);
            QFAIL("a cancelled dialog with CancelError set must throw");
        } catch (const Error &e) {
            // The error carries the cancel number and the half-width katakana message.
            QCOMPARE(e.number(), 32755);
            QCOMPARE(e.description(), u"ｷｬﾝｾﾙが選択されました。"_s);
        }
        // A thrown cancel leaves the proposed file name as it was.
        QCOMPARE(dialog.FileName, u"/tmp/keep.txt"_s);

        // Without CancelError the cancel is silent and nothing changes.
        dialog.CancelError = false;
        show(dialog, which);
        QCOMPARE(dialog.FileName, u"/tmp/keep.txt"_s);
        // Both calls are recorded; the second also cancels because nothing is queued.
        QCOMPARE(dialogs.shown.size(), 2);
    }

    void answersUpdateThePropertiesWhichPersist()
    {
        ScriptedDialogs dialogs;
        CommonDialog dialog;
        dialog.DialogTitle = u"ﾌｧｲﾙを送信"_s;
        dialog.Filter = u"設定ﾌｧｲﾙ(*.pkf)|*.pkf"_s;
        dialog.Flags = FlagFileMustExist;
        dialog.CancelError = true;
        // Answers are queued per dialog kind and taken in order: the first file answer goes to
        // ShowOpen, the second to ShowSave.
        dialogs.answerFile(u"/data/first.txt"_s);
        dialogs.answerFile(u"/data/second.txt"_s);
        dialogs.answerFont(u"Noto Sans Mono CJK JP"_s, 12, true, false);
        dialogs.answerColor(0x123456);

        dialog.ShowOpen();
        QCOMPARE(dialog.FileName, u"/data/first.txt"_s);
        dialog.ShowSave();   // nothing set in between: the last use's values are proposed
        QCOMPARE(dialog.FileName, u"/data/second.txt"_s);
        dialog.ShowFont();
        QCOMPARE(dialog.FontName, u"Noto Sans Mono CJK JP"_s);
        QCOMPARE(dialog.FontSize, 12.0);
        QVERIFY(dialog.FontBold);
        QVERIFY(!dialog.FontItalic);
        dialog.ShowColor();
        QCOMPARE(dialog.Color, 0x123456);

        QCOMPARE(dialogs.shown.size(), 4);
        const ShownDialog &save = dialogs.shown[1];
        QCOMPARE(save.kind, ShownDialog::Save);
        QCOMPARE(save.title, u"ﾌｧｲﾙを送信"_s);
        // The Save dialog was proposed the name the Open dialog returned, together with the title,
        // filter and flags set before the first show.
        QCOMPARE(save.text, u"/data/first.txt"_s);
        QCOMPARE(save.filter, u"設定ﾌｧｲﾙ(*.pkf)|*.pkf"_s);
        QCOMPARE(save.flags, int(FlagFileMustExist));
        QCOMPARE(dialogs.shown[2].kind, ShownDialog::Font);
        QCOMPARE(dialogs.shown[3].kind, ShownDialog::Color);
    }

    void filterBecomesQtNameFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        // Filter holds description|pattern pairs. A description that already shows its own pattern
        // in parentheses is kept unchanged, and *.* becomes * in " (*)".
        QTest::newRow("document filter")
            << u"テキスト形式ファイル(*.txt)|*.txt|HEXファイル(*.hex)|*.hex|すべてのファイル|*.*"_s
            << QStringList{u"テキスト形式ファイル(*.txt)"_s,
                           u"HEXファイル(*.hex)"_s,
                           u"すべてのファイル (*)"_s};
        QTest::newRow("settings filter") << u"設定ﾌｧｲﾙ(*.pkf)|*.pkf"_s
                                         << QStringList{u"設定ﾌｧｲﾙ(*.pkf)"_s};
        // Semicolons between patterns become spaces, and the list is appended in parentheses after
        // a space.
        QTest::newRow("text without pattern") << u"Logs|*.log;*.txt"_s
                                              << QStringList{u"Logs (*.log *.txt)"_s};
        // The description names only *.txt, so the full pattern list is still appended.
        QTest::newRow("text naming another pattern")
            << u"Text (*.txt)|*.txt;*.doc"_s
            << QStringList{u"Text (*.txt) (*.txt *.doc)"_s};
        QTest::newRow("empty") << QString() << QStringList();
        // The trailing "B" has no pattern after it and yields no entry.
        QTest::newRow("text without its pattern is dropped") << u"A|*.a|B"_s
                                                             << QStringList{u"A (*.a)"_s};
    }

    void filterBecomesQtNameFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        CommonDialog dialog;
        dialog.Filter = filter;
        // qtNameFilters is called directly, with no dialog shown.
        QCOMPARE(dialog.qtNameFilters(), expected);
    }

    void qtMessageBoxShowsTextTitleAndButtons_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QStringList>("buttonTexts");
        QTest::addColumn<int>("expected");
        const QString cancel = u"ｷｬﾝｾﾙ"_s;
        QTest::newRow("OK only") << int(MsgOkOnly) << u"OK"_s << QStringList{u"OK"_s}
                                 << int(MsgOk);
        QTest::newRow("OK of OK/Cancel") << int(MsgOkCancel) << u"OK"_s
                                         << QStringList{u"OK"_s, cancel} << int(MsgOk);
        QTest::newRow("Cancel of OK/Cancel") << int(MsgOkCancel) << cancel
                                             << QStringList{u"OK"_s, cancel} << int(MsgCancel);
    }

    void qtMessageBoxShowsTextTitleAndButtons()
    {
        QFETCH(int, buttons);
        QFETCH(QString, press);
        QFETCH(QStringList, buttonTexts);
        QFETCH(int, expected);

        QString seenText, seenTitle;
        QStringList seenButtons;
        // Starts as Critical, so the NoIcon check fails if the callback never ran.
        QMessageBox::Icon seenIcon = QMessageBox::Critical;
        // Registered before MsgBox, which blocks in exec() until a button is clicked.
        whenModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            seenText = box->text();
            seenTitle = box->windowTitle();
            seenIcon = box->icon();
            QPushButton *toPress = nullptr;
            for (QAbstractButton *b : box->buttons()) {
                seenButtons << b->text();
                if (b->text() == press)
                    toPress = qobject_cast<QPushButton *>(b);
            }
            // Sorted because the button order depends on the style; the expected list is sorted
            // the same way.
            seenButtons.sort();
            QVERIFY(toPress);
            toPress->click();
        });
        // A CR line break, leading spaces and tag-like text. The box must show LF, keep the spaces
        // and display the tags literally.
        const int result = MsgBox(u"    一行目\r二行目 <b>x</b>"_s, buttons,
                                  u"ﾌｧｲﾙ受信"_s);
        QCOMPARE(result, expected);
        QCOMPARE(seenText, u"    一行目\n二行目 <b>x</b>"_s);
        QCOMPARE(seenTitle, u"ﾌｧｲﾙ受信"_s);
        QCOMPARE(seenIcon, QMessageBox::NoIcon);
        buttonTexts.sort();
        QCOMPARE(seenButtons, buttonTexts);
    }

    void qtMessageBoxKeepsLongPathsOnScreen_data()
    {
        // About 300 characters each, with and without places where a line could break.
        QTest::addColumn<QString>("path");
        // Each round appends "/folder" plus the current length: "/tmp" (4) becomes "/tmp/folder4"
        // (12), then "/tmp/folder4/folder12", until 300 or more.
        QString deep = u"/tmp"_s;
        while (deep.size() < 300)
            deep += u"/folder"_s + QString::number(deep.size());
        QTest::newRow("deep path") << deep;
        // 5 + 295 = 300 characters with no natural break point.
        QTest::newRow("long name") << u"/tmp/"_s + QString(295, u'x');
        // Seven characters repeated 43 times plus "/tmp/" gives 306.
        QTest::newRow("dotted name") << u"/tmp/"_s + u"a.b-c_d"_s.repeated(43);
        // Nine characters repeated 33 times plus "/tmp/" gives 302.
        QTest::newRow("Japanese folders")
            << u"/tmp/"_s + u"日本語のフォルダ/"_s.repeated(33);
    }

    void qtMessageBoxKeepsLongPathsOnScreen()
    {
        QFETCH(QString, path);
        const QString text = u"ﾎﾟｰﾄ %1 (COM1) を開けません（ディレクトリです）。"_s.arg(path);
        QRect box, screen;
        QString shown;
        whenModal([&](QWidget *w) {
            auto *msg = qobject_cast<QMessageBox *>(w);
            QVERIFY(msg);
            // frameGeometry includes the window frame, so the whole box is measured against the
            // available screen area.
            box = msg->frameGeometry();
            screen = msg->screen()->availableGeometry();
            shown = msg->text();
            msg->accept();
        });
        MsgBox(text);
        QVERIFY2(box.width() <= screen.width(),
                 qPrintable(u"box %1 wide on a screen %2 wide"_s.arg(box.width()).arg(screen.width())));
        // Only invisible break opportunities were added.
        QCOMPARE(shown.remove(QChar(0x200B)), text);
    }

    void qtDialogsSpeakJapanese_data()
    {
        QTest::addColumn<Show>("which");
        QTest::addColumn<QStringList>("english");   // Qt's own captions, without access keys
        QTest::newRow("open") << Show::Open << QStringList{u"Look in:"_s, u"File name:"_s, u"Files of type:"_s,
                                                           u"Open"_s, u"Cancel"_s, u"Back"_s, u"Name"_s, u"Size"_s};
        QTest::newRow("save") << Show::Save << QStringList{u"Look in:"_s, u"File name:"_s, u"Save"_s, u"Cancel"_s,
                                                           u"Create New Folder"_s, u"Type"_s};
        QTest::newRow("font") << Show::Font << QStringList{u"Font"_s, u"Font style"_s, u"Size"_s,
                                                           u"Writing System"_s, u"Sample"_s, u"Cancel"_s};
        QTest::newRow("colour") << Show::Color << QStringList{u"Basic colors"_s, u"Custom colors"_s,
                                                              u"Add to Custom Colors"_s, u"Pick Screen Color"_s,
                                                              u"Cancel"_s};
    }

    void qtDialogsSpeakJapanese()
    {
        QFETCH(Show, which);
        QFETCH(QStringList, english);
        QStringList captions;
        whenModal([&](QWidget *w) {
            // Strips the '&' access-key markers so "&Open" matches "Open"; empty texts are
            // skipped.
            const auto add = [&](QString text) {
                text.remove(u'&');
                if (!text.isEmpty())
                    captions << text;
            };
            // Only widgets visible within the dialog count, so hidden ones cannot supply or hide a
            // caption.
            for (QLabel *label : w->findChildren<QLabel *>()) {
                if (label->isVisibleTo(w))
                    add(label->text());
            }
            for (QAbstractButton *button : w->findChildren<QAbstractButton *>()) {
                if (button->isVisibleTo(w)) {
                    add(button->text());
                    // Tool tips are collected too, so buttons whose caption is only a tool tip are
                    // covered.
                    add(button->toolTip());
                }
            }
            for (QGroupBox *box : w->findChildren<QGroupBox *>()) {
                if (box->isVisibleTo(w))
                    add(box->title());
            }
            // Column titles of tree views come from the model's header data, not from child
            // widgets.
            for (QTreeView *tree : w->findChildren<QTreeView *>()) {
                for (int column = 0; column < tree->header()->count(); ++column)
                    add(tree->model()->headerData(column, Qt::Horizontal).toString());
            }
            qobject_cast<QDialog *>(w)->reject();
        });
        CommonDialog dialog;
        dialog.DialogTitle = u"題"_s;
        show(dialog, which);
        for (const QString &caption : english)
            QVERIFY2(!captions.contains(caption), qPrintable(caption + u" in "_s + captions.join(u" | "_s)));
        // Qt's captions are there, in Japanese.
        qsizetype japanese = 0;
        for (const QString &caption : captions) {
            // U+3040 is the start of the Hiragana block; kana and CJK ideographs all lie at or
            // above it.
            if (std::any_of(caption.cbegin(), caption.cend(), [](QChar c) { return c.unicode() >= 0x3040; }))
                ++japanese;
        }
        // A rough count: at least as many Japanese captions as the English words checked.
        QVERIFY2(japanese >= english.size(), qPrintable(captions.join(u" | "_s)));
    }

    void qtFileDialogColumnsShowTheirCells()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Sizes of different magnitudes give the size column cells of different widths.
        const QList<std::pair<QString, qsizetype>> files{{u"a.txt"_s, 7}, {u"b.pkf"_s, 2000}, {u"c.bin"_s, 300000}};
        for (const auto &[name, size] : files) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(size, 'x'));
        }
        CommonDialog dialog;
        // The proposed name points into the temporary directory, so the dialog lists these three
        // files.
        dialog.FileName = dir.filePath(u"a.txt"_s);
        QStringList cut;
        bool listed = false;
        whenModal([&](QWidget *w) {
            // "treeView" is the object name of the detail view inside Qt's widget-based file
            // dialog.
            auto *tree = w->findChild<QTreeView *>(u"treeView"_s);
            QVERIFY(tree && tree->isVisibleTo(w));
            QAbstractItemModel *model = tree->model();
            const auto rows = [&] { return model->rowCount(tree->rootIndex()); };
            // The file system model fills in asynchronously, so the row count is polled until it
            // matches.
            QTRY_COMPARE(rows(), int(files.size()));
            listed = true;
            // Each cell of the size, type and date columns is as wide as its column allows.
            const auto fits = [&] {
                cut.clear();
                for (int row = 0; row < rows(); ++row) {
                    // Column 0 (the name) is skipped; it gets whatever width is left.
                    for (int column = 1; column < model->columnCount(tree->rootIndex()); ++column) {
                        const QModelIndex index = model->index(row, column, tree->rootIndex());
                        // A cell whose size hint is wider than its section would be cut off, so
                        // its text is collected.
                        if (tree->sizeHintForIndex(index).width() > tree->header()->sectionSize(column))
                            cut << index.data().toString();
                    }
                }
                return cut.isEmpty();
            };
            // Retried, because the columns may be resized after the files are listed.
            QTRY_VERIFY(fits());
            // The name column has the rest, and the list no wider than the view.
            QVERIFY(tree->header()->length() <= tree->viewport()->width());
        });
        show(dialog, Show::Open);
        // A failed check inside the callback only returns from the lambda; listed stays false and
        // the test fails here.
        QVERIFY(listed);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u" | "_s)));
    }

    void qtMessageBoxCopiesItsText_data()
    {
        QTest::addColumn<bool>("selectFirst");
        QTest::newRow("Ctrl+C, nothing selected: the whole text") << false;
        QTest::newRow("a selection made with the mouse") << true;
    }

    void qtMessageBoxCopiesItsText()
    {
        QFETCH(bool, selectFirst);
        QString deep = u"/tmp"_s;
        // Each segment adds 30 'x', so the path has long runs with nowhere to break.
        while (deep.size() < 300)
            deep += u"/folder"_s + QString::number(deep.size()) + QString(30, u'x');
        const QString text = u"ﾌｧｲﾙが存在しません。\r"_s + deep;
        // The box shows CR as LF, so copied text is expected with LF.
        const QString asCopied = QString(text).replace(u'\r', u'\n');
        // Cleared so that stale clipboard contents cannot satisfy the check.
        QGuiApplication::clipboard()->clear();
        QString shownLabel, copied;
        whenModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            // "qt_msgbox_label" is the object name of QMessageBox's text label.
            auto *label = box->findChild<QLabel *>(u"qt_msgbox_label"_s);
            QVERIFY(label);
            shownLabel = label->text();
            QWidget *target = box;
            if (selectFirst) {
                if (!(label->textInteractionFlags() & Qt::TextSelectableByMouse))
                    label->setTextInteractionFlags(Qt::TextSelectableByMouse);   // as some styles have it
                // Dragging from the top-left to the bottom-right corner selects the label's text.
                QTest::mousePress(label, Qt::LeftButton, {}, QPoint(1, 1));
                QTest::mouseMove(label, QPoint(label->width() - 1, label->height() - 1));
                QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(label->width() - 1, label->height() - 1));
                QVERIFY(label->hasSelectedText());
                target = label;
            }
            // Sent to the box, Ctrl+C copies the whole text; sent to the label, it copies the
            // selection.
            QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
            copied = QGuiApplication::clipboard()->text();
            box->accept();
        });
        MsgBox(text);
        // The box wraps the long path at invisible break opportunities; none is copied.
        QVERIFY(shownLabel.contains(QChar(0x200B)));
        QVERIFY2(!copied.isEmpty() && !copied.contains(QChar(0x200B)), qPrintable(copied));
        // A drag may not cover every character exactly, so the selection only has to be part of
        // the text and longer than half the path.
        if (selectFirst)
            QVERIFY2(asCopied.contains(copied) && copied.size() > deep.size() / 2, qPrintable(copied));
        else
            QCOMPARE(copied, asCopied);
    }

    void qtFileDialogProposesAndReturnsThePath()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The chosen file must exist, since QFileDialog's accept checks the name when opening.
        const QString chosen = dir.filePath(u"chosen.txt"_s);
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        CommonDialog dialog;
        dialog.DialogTitle = u"ﾌｧｲﾙを開く"_s;
        dialog.Filter = u"テキスト形式ファイル(*.txt)|*.txt|すべてのファイル|*.*"_s;
        // The proposed file does not exist; its directory is still the one the dialog opens in.
        dialog.FileName = QDir::toNativeSeparators(dir.filePath(u"新規.txt"_s));
        dialog.CancelError = true;

        QString seenTitle, seenDir;
        QStringList seenFilters;
        whenModal([&](QWidget *w) {
            auto *dlg = qobject_cast<QFileDialog *>(w);
            QVERIFY(dlg);
            seenTitle = dlg->windowTitle();
            seenFilters = dlg->nameFilters();
            seenDir = dlg->directory().absolutePath();
            dlg->selectFile(chosen);
            static_cast<QDialog *>(dlg)->accept();   // QFileDialog::accept, which checks the name
        });
        dialog.ShowOpen();
        QCOMPARE(seenTitle, u"ﾌｧｲﾙを開く"_s);
        QCOMPARE(seenFilters, QStringList({u"テキスト形式ファイル(*.txt)"_s,
                                           u"すべてのファイル (*)"_s}));
        QCOMPARE(seenDir, QDir(dir.path()).absolutePath());
        // The result comes back in native separators, like the proposed name.
        QCOMPARE(dialog.FileName, QDir::toNativeSeparators(chosen));

        // Rejected: the cancel error, and the name stays.
        whenModal([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
        try {
            dialog.ShowSave();
            QFAIL("a cancelled dialog with CancelError set must throw");
        } catch (const Error &e) {
            QCOMPARE(e.number(), int(errCancel));
        }
        QCOMPARE(dialog.FileName, QDir::toNativeSeparators(chosen));
    }
    void qtFontDialogKeepsASubstitutedName()
    {
        // Installed here as well, because this test object's initTestCase does not install them.
        installFontSubstitutes();
        const QString stored = u"ＭＳ ゴシック"_s;
        // The family that QFont actually draws the stored name with; the dialog is expected to
        // preselect it.
        const QString drawnWith = QFontInfo(QFont(stored)).family();
        CommonDialog dialog;
        dialog.DialogTitle = u"ﾌｫﾝﾄの指定"_s;
        dialog.FontName = stored;
        dialog.FontSize = 10;
        dialog.CancelError = true;

        QString seenTitle, seenFamily;
        // Starts true so the check fails if the callback never ran; then ORed over every check
        // box.
        bool effectsShown = true;
        whenModal([&](QWidget *w) {
            auto *dlg = qobject_cast<QFontDialog *>(w);
            QVERIFY(dlg);
            seenTitle = dlg->windowTitle();
            seenFamily = dlg->currentFont().family();
            effectsShown = false;
            for (QCheckBox *box : dlg->findChildren<QCheckBox *>())
                effectsShown = effectsShown || box->isVisibleTo(dlg);
            dlg->accept();
        });
        dialog.ShowFont();
        QCOMPARE(seenTitle, u"ﾌｫﾝﾄの指定"_s);
        QCOMPARE(seenFamily, drawnWith);
        QVERIFY(!effectsShown);
        // Kept as it was: the stored name, not the family it is drawn with.
        QCOMPARE(dialog.FontName, stored);
        QCOMPARE(dialog.FontSize, 10.0);

        // Another family chosen is given by its own name.
        QString other;
        for (const QString &family : QFontDatabase::families()) {
            // Picks a family that resolves to itself, so the name the dialog returns is
            // predictable.
            if (family != drawnWith && QFontInfo(QFont(family)).family() == family) {
                other = family;
                break;
            }
        }
        if (other.isEmpty())
            QSKIP("the machine has a single font family");
        whenModal([&](QWidget *w) {
            auto *dlg = qobject_cast<QFontDialog *>(w);
            QVERIFY(dlg);
            QFont f(other);
            f.setPointSize(12);
            dlg->setCurrentFont(f);
            dlg->accept();
        });
        dialog.ShowFont();
        QCOMPARE(dialog.FontName, other);
        QCOMPARE(dialog.FontSize, 12.0);
    }

private:
    // Temporary settings directory for XDG_CONFIG_HOME; it is removed when the test object is
    // destroyed.
    QTemporaryDir m_config;
};

QTEST_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
