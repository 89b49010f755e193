#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/platformerror.h"
#include "platform/qtdialogs.h"

#include "scripteddialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace Qt::StringLiterals;

using namespace Platform;

namespace {

// Runs `act` on the next modal dialog as soon as it is up, while the code under test waits in
// its exec(). A dialog that `act` left open (a failed check) is rejected, so nothing hangs.
void whenModal(std::function<void(QWidget *)> act)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, poll] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            QPointer<QWidget> dialog(w);
            act(w);
            if (auto *d = qobject_cast<QDialog *>(dialog.data()); d && d->isVisible())
                d->reject();
        } else
            QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

enum class Show { Open, Save, Font, Color };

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

Q_DECLARE_METATYPE(Show)

class tst_Dialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        installQtDialogHost();
    }

    void scriptedMessageBoxIsRecordedAndAnswered()
    {
        ScriptedDialogs dialogs;
        dialogs.answerMessage(MsgCancel);
        const QString text = QString::fromUtf8("ﾌｧｲﾙを送信します。\r/tmp/a.txt");
        QCOMPARE(MsgBox(text, MsgOkCancel, QString::fromUtf8("ﾌｧｲﾙ送信")), int(MsgCancel));
        // Unscripted: OK.
        QCOMPARE(MsgBox(QString::fromUtf8("完了"), MsgOkOnly, QString::fromUtf8("題")), int(MsgOk));

        QCOMPARE(dialogs.shown.size(), 2);
        QCOMPARE(dialogs.shown[0].kind, ShownDialog::MessageBox);
        QCOMPARE(dialogs.shown[0].title, QString::fromUtf8("ﾌｧｲﾙ送信"));
        QCOMPARE(dialogs.shown[0].text, text);
        QCOMPARE(dialogs.shown[0].buttons, int(MsgOkCancel));
        QCOMPARE(dialogs.shown[1].buttons, int(MsgOkOnly));
        QCOMPARE(dialogs.messageTexts(), QStringList({text, QString::fromUtf8("完了")}));
        QCOMPARE(dialogs.pendingAnswers(), 0);
    }

    void scriptedHostIsRemovedWithIt()
    {
        DialogHost *qtHost = &dialogHost();
        {
            ScriptedDialogs dialogs;
            QCOMPARE(&dialogHost(), static_cast<DialogHost *>(&dialogs));
        }
        QCOMPARE(&dialogHost(), qtHost);
    }

    void cancelWithCancelErrorThrows_data()
    {
        QTest::addColumn<Show>("which");
        QTest::addColumn<bool>("scriptedCancel");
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
        dialog.FileName = QStringLiteral("/tmp/keep.txt");
        dialog.CancelError = true;
        try {
            show(dialog, which);
            QFAIL("a cancelled dialog with CancelError set must throw");
        } catch (const Error &e) {
            QCOMPARE(e.number(), 32755);
            QCOMPARE(e.description(), QString::fromUtf8("キャンセルが選択されました。"));
        }
        QCOMPARE(dialog.FileName, QStringLiteral("/tmp/keep.txt"));

        // Without CancelError the cancel is silent and nothing changes.
        dialog.CancelError = false;
        show(dialog, which);
        QCOMPARE(dialog.FileName, QStringLiteral("/tmp/keep.txt"));
        QCOMPARE(dialogs.shown.size(), 2);
    }

    void answersUpdateThePropertiesWhichPersist()
    {
        ScriptedDialogs dialogs;
        CommonDialog dialog;
        dialog.DialogTitle = QString::fromUtf8("ﾌｧｲﾙを送信");
        dialog.Filter = QString::fromUtf8("設定ﾌｧｲﾙ(*.pkf)|*.pkf");
        dialog.Flags = FlagFileMustExist;
        dialog.CancelError = true;
        dialogs.answerFile(QStringLiteral("/data/first.txt"));
        dialogs.answerFile(QStringLiteral("/data/second.txt"));
        dialogs.answerFont(QStringLiteral("Noto Sans Mono CJK JP"), 12, true, false);
        dialogs.answerColor(0x123456);

        dialog.ShowOpen();
        QCOMPARE(dialog.FileName, QStringLiteral("/data/first.txt"));
        dialog.ShowSave();   // nothing set in between: the last use's values are proposed
        QCOMPARE(dialog.FileName, QStringLiteral("/data/second.txt"));
        dialog.ShowFont();
        QCOMPARE(dialog.FontName, QStringLiteral("Noto Sans Mono CJK JP"));
        QCOMPARE(dialog.FontSize, 12.0);
        QVERIFY(dialog.FontBold);
        QVERIFY(!dialog.FontItalic);
        dialog.ShowColor();
        QCOMPARE(dialog.Color, 0x123456);

        QCOMPARE(dialogs.shown.size(), 4);
        const ShownDialog &save = dialogs.shown[1];
        QCOMPARE(save.kind, ShownDialog::Save);
        QCOMPARE(save.title, QString::fromUtf8("ﾌｧｲﾙを送信"));
        QCOMPARE(save.text, QStringLiteral("/data/first.txt"));
        QCOMPARE(save.filter, QString::fromUtf8("設定ﾌｧｲﾙ(*.pkf)|*.pkf"));
        QCOMPARE(save.flags, int(FlagFileMustExist));
        QCOMPARE(dialogs.shown[2].kind, ShownDialog::Font);
        QCOMPARE(dialogs.shown[3].kind, ShownDialog::Color);
    }

    void filterBecomesQtNameFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("document filter")
            << QString::fromUtf8("テキスト形式ファイル(*.txt)|*.txt|HEXファイル(*.hex)|*.hex|すべてのファイル|*.*")
            << QStringList{QString::fromUtf8("テキスト形式ファイル(*.txt)"),
                           QString::fromUtf8("HEXファイル(*.hex)"),
                           QString::fromUtf8("すべてのファイル (*)")};
        QTest::newRow("settings filter") << QString::fromUtf8("設定ﾌｧｲﾙ(*.pkf)|*.pkf")
                                         << QStringList{QString::fromUtf8("設定ﾌｧｲﾙ(*.pkf)")};
        QTest::newRow("text without pattern") << QStringLiteral("Logs|*.log;*.txt")
                                              << QStringList{QStringLiteral("Logs (*.log *.txt)")};
        QTest::newRow("text naming another pattern")
            << QStringLiteral("Text (*.txt)|*.txt;*.doc")
            << QStringList{QStringLiteral("Text (*.txt) (*.txt *.doc)")};
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("text without its pattern is dropped") << QStringLiteral("A|*.a|B")
                                                             << QStringList{QStringLiteral("A (*.a)")};
    }

    void filterBecomesQtNameFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        CommonDialog dialog;
        dialog.Filter = filter;
        QCOMPARE(dialog.qtNameFilters(), expected);
    }

    void qtMessageBoxShowsTextTitleAndButtons_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QStringList>("buttonTexts");
        QTest::addColumn<int>("expected");
        const QString cancel = QString::fromUtf8("キャンセル");
        QTest::newRow("OK only") << int(MsgOkOnly) << QStringLiteral("OK") << QStringList{u"OK"_s}
                                 << int(MsgOk);
        QTest::newRow("OK of OK/Cancel") << int(MsgOkCancel) << QStringLiteral("OK")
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
        QMessageBox::Icon seenIcon = QMessageBox::Critical;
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
            seenButtons.sort();
            QVERIFY(toPress);
            toPress->click();
        });
        const int result = MsgBox(QString::fromUtf8("    一行目\r二行目 <b>x</b>"), buttons,
                                  QString::fromUtf8("ﾌｧｲﾙ受信"));
        QCOMPARE(result, expected);
        QCOMPARE(seenText, QString::fromUtf8("    一行目\n二行目 <b>x</b>"));
        QCOMPARE(seenTitle, QString::fromUtf8("ﾌｧｲﾙ受信"));
        QCOMPARE(seenIcon, QMessageBox::NoIcon);
        buttonTexts.sort();
        QCOMPARE(seenButtons, buttonTexts);
    }

    void qtMessageBoxKeepsLongPathsOnScreen_data()
    {
        // About 300 characters each, with and without places where a line could break.
        QTest::addColumn<QString>("path");
        QString deep = QStringLiteral("/tmp");
        while (deep.size() < 300)
            deep += QStringLiteral("/folder") + QString::number(deep.size());
        QTest::newRow("deep path") << deep;
        QTest::newRow("long name") << QStringLiteral("/tmp/") + QString(295, QLatin1Char('x'));
        QTest::newRow("dotted name") << QStringLiteral("/tmp/") + QStringLiteral("a.b-c_d").repeated(43);
        QTest::newRow("Japanese folders")
            << QStringLiteral("/tmp/") + QString::fromUtf8("日本語のフォルダ/").repeated(33);
    }

    void qtMessageBoxKeepsLongPathsOnScreen()
    {
        QFETCH(QString, path);
        const QString text = QString::fromUtf8("ポート %1 (COM1) を開けません（ディレクトリです）。").arg(path);
        QRect box, screen;
        QString shown;
        whenModal([&](QWidget *w) {
            auto *msg = qobject_cast<QMessageBox *>(w);
            QVERIFY(msg);
            box = msg->frameGeometry();
            screen = msg->screen()->availableGeometry();
            shown = msg->text();
            msg->accept();
        });
        MsgBox(text);
        QVERIFY2(box.width() <= screen.width(),
                 qPrintable(QStringLiteral("box %1 wide on a screen %2 wide").arg(box.width()).arg(screen.width())));
        // Only invisible break opportunities were added.
        QCOMPARE(shown.remove(QChar(0x200B)), text);
    }

    void qtFileDialogProposesAndReturnsThePath()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString chosen = dir.filePath(QStringLiteral("chosen.txt"));
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        CommonDialog dialog;
        dialog.DialogTitle = QString::fromUtf8("ﾌｧｲﾙを開く");
        dialog.Filter = QString::fromUtf8("テキスト形式ファイル(*.txt)|*.txt|すべてのファイル|*.*");
        dialog.FileName = QDir::toNativeSeparators(dir.filePath(QString::fromUtf8("新規.txt")));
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
        QCOMPARE(seenTitle, QString::fromUtf8("ﾌｧｲﾙを開く"));
        QCOMPARE(seenFilters, QStringList({QString::fromUtf8("テキスト形式ファイル(*.txt)"),
                                           QString::fromUtf8("すべてのファイル (*)")}));
        QCOMPARE(seenDir, QDir(dir.path()).absolutePath());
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
        installFontSubstitutes();
        const QString stored = QString::fromUtf8("ＭＳ ゴシック");
        const QString drawnWith = QFontInfo(QFont(stored)).family();
        CommonDialog dialog;
        dialog.DialogTitle = QString::fromUtf8("ﾌｫﾝﾄの指定");
        dialog.FontName = stored;
        dialog.FontSize = 10;
        dialog.CancelError = true;

        QString seenTitle, seenFamily;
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
        QCOMPARE(seenTitle, QString::fromUtf8("ﾌｫﾝﾄの指定"));
        QCOMPARE(seenFamily, drawnWith);
        QVERIFY(!effectsShown);
        // Kept as it was: the stored name, not the family it is drawn with.
        QCOMPARE(dialog.FontName, stored);
        QCOMPARE(dialog.FontSize, 10.0);

        // Another family chosen is given by its own name.
        QString other;
        for (const QString &family : QFontDatabase::families()) {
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
};

QTEST_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
