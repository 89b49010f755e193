// The communication settings dialog, driven as the operator drives it: boxes chosen or typed
// into, buttons clicked, file dialogs and questions answered by the scripted dialogs.
#include "appfixture.h"
#include "core/appstate.h"
#include "platform/combobox.h"
#include "platform/fittedlabel.h"
#include "scripteddialogs.h"
#include "settings/commsettingsdialog.h"
#include "settings/settingsfile.h"
#include "testhelpers.h"
#ifdef Q_OS_UNIX
#include "ptydevice.h"
#endif
#include "uitesthelpers.h"
#include "windows/mainwindow.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Each value is an index into Command1, the dialog's four bottom buttons. The order OK, Cancel,
// read, save matches the captions that defaults() checks.
enum Button { Ok = 0, Cancel = 1, Read = 2, Save = 3 };

// A device name longer than the port label's two lines.
QString longDeviceName()
{
    // The prefix is 47 characters, so four copies plus the suffix give 192. That is far wider than
    // twice the dialog, so the port label has to cut it with "…".
    return u"usb-Example_Corporation_Very_Long_Adapter_Name_"_s.repeated(4) + u"0001"_s;
}

// Gathers the shown text of the five boxes in Combo1 order: port, baud rate, parity, data bits,
// stop bits.
QStringList boxTexts(const Stng1Dialog &d)
{
    QStringList texts;
    for (Platform::ComboBox *box : d.Combo1)
        texts << box->Text();
    return texts;
}

// A box whose text matches no list entry has index -1, as in the rows of
// storedValuesShownAndKept_data.
QList<int> boxIndexes(const Stng1Dialog &d)
{
    QList<int> indexes;
    for (Platform::ComboBox *box : d.Combo1)
        indexes << box->currentIndex();
    return indexes;
}

// Returns the position of the first checked button, or -1 if none is checked. It takes any
// indexable group of button pointers, so it serves Option1, Option2 and Option3 alike.
int checkedOf(const auto &options)
{
    for (int i = 0; i < int(options.size()); ++i) {
        if (options[i]->isChecked())
            return i;
    }
    return -1;
}

// Picks the list entry `text` as a choice from the drop-down list does.
void choose(Platform::ComboBox *box, const QString &text)
{
    // An exact match only, so "1" never picks "1.5". A missing entry fails the test with the text
    // as its message.
    const int index = box->findText(text, Qt::MatchExactly);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
}

// Replaces the box's text by typing; Japanese text comes through the input method, and an
// empty text is a Delete over the selected text.
void type(Platform::ComboBox *box, const QString &text)
{
    // Selecting all first makes the typed text replace the box's text instead of being added to
    // it.
    box->lineEdit()->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
        return;
    }
    // A single character at or above 0x80 sends the whole text through commitText, because
    // keyClicks produces key events, which do not carry Japanese text.
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        QTest::keyClicks(box->lineEdit(), text);
    else
        commitText(box->lineEdit(), text);
}

// A real left-button click on the button named by the enum, so the button's own clicked handling
// runs.
void click(Stng1Dialog &d, Button button)
{
    QTest::mouseClick(d.Command1[button], Qt::LeftButton);
}

} // namespace

// Each slot starts from init(): a fresh temporary folder, a fresh script of dialog answers and a
// reset application state, so no test depends on another.
class tst_CommSettingsDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void defaults();
    void chosenValues();
    void storedValuesShownAndKept_data();
    void storedValuesShownAndKept();
    void typedValuesKept();
    void cancelChangesNothing();
    void tabOrder();
    void unshowableValues_data();
    void unshowableValues();
    void unstorableBoxesRefused_data();
    void unstorableBoxesRefused();
    void readMakesFileCurrent();
    void readRefused_data();
    void readRefused();
    void readDamagedFile();
    void readCancelled();
    void saveUnderNewName();
    void saveOverExistingCancelled();
    void shownModally();
    void chosenFromTheMenuBar();
    void portInfoFollowsBox_data();
    void portInfoFollowsBox();
    void linkedNumbersListedWithToolTips();

private:
    // The folder holds the settings files and the port links for one test. The scripted dialogs
    // record every dialog shown and answer it in the order queued. The dialog under test is kept
    // here, so a slot can reopen it and cleanup() can destroy it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<Stng1Dialog> m_d;

    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Assigning a new dialog destroys any earlier one. It is shown without a modal loop, so the
    // test keeps control and drives it directly. Its boxes come from m_Main1 as it stands now.
    Stng1Dialog &open()
    {
        m_d = std::make_unique<Stng1Dialog>();
        m_d->show();
        return *m_d;
    }
};

void tst_CommSettingsDialog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Without a usable folder, every path() below would point nowhere.
    QVERIFY(m_dir->isValid());
    // A private application folder: the dialog reads the port links there.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->path()));
    // A new instance per test, so `shown` starts empty and no answer is left over from the
    // previous test.
    m_dialogs = std::make_unique<ScriptedDialogs>();
    // m_Main1 is the state the dialog reads when it opens and writes on OK. Resetting it gives
    // every test the defaults.
    m_Main1 = AppState();
    // def.pkf is never created. The tests check that file dialogs start at this name and that OK
    // alone writes nothing there.
    m_Main1.Stng_FileName = path(u"def.pkf"_s);
}

void tst_CommSettingsDialog::cleanup()
{
    // Teardown runs in the reverse order of creation: the dialog goes first, then the scripted
    // dialogs, then the folder and everything written into it.
    m_d.reset();
    m_dialogs.reset();
    m_dir.reset();
}

void tst_CommSettingsDialog::defaults()
{
    Stng1Dialog &d = open();
    QCOMPARE(d.windowTitle(), u"通信設定"_s);
    // Texts and indexes together prove that the defaults are list entries. For example, 9600 is
    // entry 2 of the five baud rates and なし is entry 1 of 偶数, なし, 奇数.
    QCOMPARE(boxTexts(d), (QStringList{u"1"_s, u"9600"_s, u"なし"_s, u"8"_s, u"1"_s}));
    QCOMPARE(boxIndexes(d), (QList<int>{0, 2, 1, 2, 0}));
    QCOMPARE(checkedOf(d.Option1), 0);
    QCOMPARE(checkedOf(d.Option2), 0);
    QCOMPARE(checkedOf(d.Option3), 0);
    QVERIFY(d.Command1[Cancel]->isEnabled());
    // Stored values that can all be shown raise no message.
    QVERIFY(m_dialogs->shown.isEmpty());

    // Captions and lists as the operator sees them.
    QCOMPARE(d.Label1[4]->text(), u"ﾎﾟｰﾄ      :"_s);
    // The port caption is Label1[4], although the port box is Combo1[0]. The other captions are 0
    // to 3, in box order.
    QCOMPARE(d.Label1[0]->text(), u"ﾎﾞｰﾚｰﾄ    :"_s);
    QCOMPARE(d.Label1[1]->text(), u"ﾊﾟﾘﾃｨｰ    :"_s);
    QCOMPARE(d.Label1[2]->text(), u"ﾃﾞｰﾀ長    :"_s);
    QCOMPARE(d.Label1[3]->text(), u"ｽﾄｯﾌﾟﾋﾞｯﾄ :"_s);
    const QList<QStringList> lists{{u"1"_s, u"2"_s, u"3"_s},
                                   {u"1200"_s, u"4800"_s, u"9600"_s, u"19200"_s, u"38400"_s},
                                   {u"偶数"_s, u"なし"_s, u"奇数"_s},
                                   {u"6"_s, u"7"_s, u"8"_s},
                                   {u"1"_s, u"1.5"_s, u"2"_s}};
    // Five lists, in the same order as the five boxes.
    for (int box = 0; box < 5; ++box) {
        QStringList entries;
        for (int i = 0; i < d.Combo1[box]->ListCount(); ++i)
            entries << d.Combo1[box]->List(i);
        QCOMPARE(entries, lists[box]);
    }
    QCOMPARE(d.Frame1->title(), u"ﾊﾝﾄﾞｼｪｲｸ"_s);
    QStringList hand;
    for (QRadioButton *b : d.Option1)
        hand << b->text();
    QCOMPARE(hand, (QStringList{u"なし"_s, u"Xon/Xoff"_s, u"RTS/CTS"_s, u"RTS/CTS,Xon/Xoff"_s}));
    QCOMPARE(d.Frame2[0]->title(), u"送信ﾀｰﾐﾈｰﾀ"_s);
    QCOMPARE(d.Frame2[1]->title(), u"受信ﾀｰﾐﾈｰﾀ"_s);
    QCOMPARE((QStringList{d.Option2[0]->text(), d.Option2[1]->text(), d.Option3[0]->text(), d.Option3[1]->text()}),
             (QStringList{u"CR/LF"_s, u"CR"_s, u"CR/LF"_s, u"CR"_s}));
    QCOMPARE((QStringList{d.Command1[0]->text(), d.Command1[1]->text(), d.Command1[2]->text(), d.Command1[3]->text()}),
             (QStringList{u"OK"_s, u"Cancel"_s, u"読み出し"_s, u"保存"_s}));
    // The bottom row, left to right: read, save, OK, Cancel.
    QVERIFY(d.Command1[Read]->x() < d.Command1[Save]->x());
    QVERIFY(d.Command1[Save]->x() < d.Command1[Ok]->x());
    QVERIFY(d.Command1[Ok]->x() < d.Command1[Cancel]->x());

    // OK hides the dialog and accepts it. The parity name なし is stored as the letter N in the
    // comma-joined setting.
    click(d, Ok);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(m_Main1.Comm_Port, u"1"_s);
    QCOMPARE(m_Main1.Comm_Setting, u"9600,N,8,1"_s);
    QCOMPARE(m_Main1.Comm_HndShake, u"0"_s);
    // The first option of each terminator group is stored as 0.
    QCOMPARE(m_Main1.Snd_Term, int16_t(0));
    QCOMPARE(m_Main1.Rcv_Term, int16_t(0));
}

void tst_CommSettingsDialog::chosenValues()
{
    Stng1Dialog &d = open();
    choose(d.Combo1[0], u"2"_s);
    choose(d.Combo1[1], u"19200"_s);
    choose(d.Combo1[2], u"偶数"_s);
    choose(d.Combo1[3], u"7"_s);
    choose(d.Combo1[4], u"2"_s);
    // Option1[3] is stored as handshake "3", and the second terminator options as 1.
    QTest::mouseClick(d.Option1[3], Qt::LeftButton);
    QTest::mouseClick(d.Option2[1], Qt::LeftButton);
    QTest::mouseClick(d.Option3[1], Qt::LeftButton);
    click(d, Ok);
    QCOMPARE(m_Main1.Comm_Port, u"2"_s);
    // 偶数 is stored as E, giving "19200,E,7,2".
    QCOMPARE(m_Main1.Comm_Setting, u"19200,E,7,2"_s);
    QCOMPARE(m_Main1.Comm_HndShake, u"3"_s);
    QCOMPARE(m_Main1.Snd_Term, int16_t(1));
    QCOMPARE(m_Main1.Rcv_Term, int16_t(1));
    // OK writes no file.
    QVERIFY(!QFile::exists(m_Main1.Stng_FileName));
}

void tst_CommSettingsDialog::storedValuesShownAndKept_data()
{
    // Columns: the stored port and setting, what the boxes must show, and the setting that OK must
    // store back.
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("indexes");
    QTest::addColumn<QString>("settingAfterOk");
    // A lower-case letter still finds its name, and OK stores the upper-case letter.
    QTest::newRow("lower-case parity") << "1" << "9600,e,8,1" << QStringList{u"1"_s, u"9600"_s, u"偶数"_s, u"8"_s, u"1"_s}
                                       << QList<int>{0, 2, 0, 2, 0} << "9600,E,8,1";
    QTest::newRow("stop bits 1.5") << "3" << "4800,O,7,1.5" << QStringList{u"3"_s, u"4800"_s, u"奇数"_s, u"7"_s, u"1.5"_s}
                                   << QList<int>{2, 1, 2, 1, 1} << "4800,O,7,1.5";
    // Values that are no list entry are the boxes' text, and OK keeps them.
    QTest::newRow("port 4, 115200") << "4" << "115200,N,8,1" << QStringList{u"4"_s, u"115200"_s, u"なし"_s, u"8"_s, u"1"_s}
                                    << QList<int>{-1, -1, 1, 2, 0} << "115200,N,8,1";
    // Neither COM7, 300, M nor 5 is a list entry, so those boxes show the text at index -1. Stop
    // bits 2 is entry 2.
    QTest::newRow("unnamed parity, 5 bits") << "COM7" << "300,M,5,2" << QStringList{u"COM7"_s, u"300"_s, u"M"_s, u"5"_s, u"2"_s}
                                            << QList<int>{-1, -1, -1, -1, 2} << "300,M,5,2";
}

void tst_CommSettingsDialog::storedValuesShownAndKept()
{
    QFETCH(QString, port);
    QFETCH(QString, setting);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, indexes);
    QFETCH(QString, settingAfterOk);
    m_Main1.Comm_Port = port;
    m_Main1.Comm_Setting = setting;
    Stng1Dialog &d = open();
    QCOMPARE(boxTexts(d), texts);
    QCOMPARE(boxIndexes(d), indexes);
    QVERIFY(m_dialogs->shown.isEmpty());
    click(d, Ok);
    // The port goes back exactly as stored, even when it is not a list entry.
    QCOMPARE(m_Main1.Comm_Port, port);
    QCOMPARE(m_Main1.Comm_Setting, settingAfterOk);
}

void tst_CommSettingsDialog::typedValuesKept()
{
    Stng1Dialog &d = open();
    type(d.Combo1[0], u"4"_s);
    // The blanks around the number are dropped before storing, so the setting reads
    // "115200,E,8,1".
    type(d.Combo1[1], u" 115200 "_s);
    // The Japanese name typed through the input method is stored as its letter, just as a chosen
    // entry is.
    type(d.Combo1[2], u"偶数"_s);
    click(d, Ok);
    QCOMPARE(m_Main1.Comm_Port, u"4"_s);
    QCOMPARE(m_Main1.Comm_Setting, u"115200,E,8,1"_s);
    QVERIFY(m_dialogs->shown.isEmpty());

    // Opened again, the typed values are what the boxes show.
    Stng1Dialog &again = open();
    // The second dialog reads m_Main1, so the trimmed number and the parity name show what OK
    // stored.
    QCOMPARE(boxTexts(again), (QStringList{u"4"_s, u"115200"_s, u"偶数"_s, u"8"_s, u"1"_s}));
}

void tst_CommSettingsDialog::cancelChangesNothing()
{
    // Changes of all three kinds are made here: a chosen entry, a typed port and a handshake
    // option.
    Stng1Dialog &d = open();
    choose(d.Combo1[1], u"38400"_s);
    type(d.Combo1[0], u"9"_s);
    QTest::mouseClick(d.Option1[2], Qt::LeftButton);
    click(d, Cancel);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    // A default-built AppState is the reference, so this check follows the defaults wherever they
    // are set.
    const AppState fresh;
    QCOMPARE(m_Main1.Comm_Port, fresh.Comm_Port);
    QCOMPARE(m_Main1.Comm_Setting, fresh.Comm_Setting);
    QCOMPARE(m_Main1.Comm_HndShake, fresh.Comm_HndShake);
}

void tst_CommSettingsDialog::tabOrder()
{
    // Key events go to the focus widget only once the window is really active, so this test waits
    // for that.
    Stng1Dialog &d = open();
    d.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.Combo1[0]->setFocus();
    // From the port box, Tab goes to OK and Cancel before the remaining boxes.
    QList<QWidget *> expected{d.Command1[Ok], d.Command1[Cancel], d.Combo1[1], d.Combo1[2], d.Combo1[3], d.Combo1[4]};
    for (QWidget *next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        // A box's focus may land on its line edit, which is a child of the box, so a descendant
        // also counts.
        QVERIFY(focus == next || next->isAncestorOf(focus));
    }
    // The file buttons come last: from "読み出し" the chain goes to "保存" and round to the port.
    d.Command1[Read]->setFocus();
    QTest::keyClick(d.Command1[Read], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), d.Command1[Save]);
}

void tst_CommSettingsDialog::unshowableValues_data()
{
    // Columns: a stored setting that cannot be split, or a handshake outside 0 to 3, and the
    // fragments the message must contain.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("handshake");
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<QString>("settingAfterOk");
    QTest::newRow("no comma") << "9600N81" << "1" << QStringList{u"9600N81"_s} << "9600,N,8,1";
    QTest::newRow("too short") << "9600,N" << "2" << QStringList{u"9600,N"_s} << "9600,N,8,1";
    QTest::newRow("handshake 7") << "19200,E,7,2" << "7" << QStringList{u"ﾊﾝﾄﾞｼｪｲｸ \"7\""_s} << "19200,E,7,2";
    // With an empty setting, the message quotes "" after its setting caption. "two" is quoted on
    // its own.
    QTest::newRow("both") << "" << "two" << QStringList{u"回線設定 \"\""_s, u"\"two\""_s} << "9600,N,8,1";
}

void tst_CommSettingsDialog::unshowableValues()
{
    QFETCH(QString, setting);
    QFETCH(QString, handshake);
    QFETCH(QStringList, named);
    QFETCH(QString, settingAfterOk);
    m_Main1.Comm_Setting = setting;
    m_Main1.Comm_HndShake = handshake;
    // The handshake option the dialog should check. "1" gives 1 and "7" gives 0, while "two" fails
    // toInt, which yields 0, so it also gives 0.
    const int shownCode = handshake.toInt() >= 0 && handshake.toInt() <= 3 ? handshake.toInt() : 0;
    Stng1Dialog &d = open();
    // The message comes once the dialog is on the screen, over it.
    QCOMPARE(m_dialogs->shown.size(), 0);
    // Nothing is shown while open() runs. QTRY_COMPARE keeps the event loop turning until the
    // message appears, and the dialog is already visible by then.
    QTRY_COMPARE(m_dialogs->shown.size(), 1);
    QVERIFY(d.isVisible());
    QCOMPARE(m_dialogs->shown[0].kind, ShownDialog::MessageBox);
    QCOMPARE(m_dialogs->shown[0].title, u"通信設定"_s);
    for (const QString &part : named)
        QVERIFY2(m_dialogs->shown[0].text.contains(part), qPrintable(m_dialogs->shown[0].text));
    // Opening changes nothing; OK stores what the boxes show.
    QCOMPARE(m_Main1.Comm_Setting, setting);
    QCOMPARE(m_Main1.Comm_HndShake, handshake);
    QCOMPARE(checkedOf(d.Option1), shownCode);
    click(d, Ok);
    QCOMPARE(m_Main1.Comm_Setting, settingAfterOk);
    // The handshake is stored as the decimal of the option shown. For example, "7" goes back as
    // "0".
    QCOMPARE(m_Main1.Comm_HndShake, QString::number(shownCode));
}

void tst_CommSettingsDialog::unstorableBoxesRefused_data()
{
    // Columns: the box index, the text typed into it, the button clicked, and the exact refusal
    // message.
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("message");
    QTest::newRow("parity emptied, OK") << 2 << u""_s << int(Ok) << u"ﾊﾟﾘﾃｨｰを指定してください。"_s;
    // Two blanks count as an empty box.
    QTest::newRow("data bits blank, OK") << 3 << u"  "_s << int(Ok) << u"ﾃﾞｰﾀ長を指定してください。"_s;
    QTest::newRow("stop bits emptied, save") << 4 << u""_s << int(Save) << u"ｽﾄｯﾌﾟﾋﾞｯﾄを指定してください。"_s;
    QTest::newRow("port emptied, OK") << 0 << u""_s << int(Ok) << u"ﾎﾟｰﾄを指定してください。"_s;
    QTest::newRow("comma in the baud rate, save") << 1 << u"9600,8"_s << int(Save)
                                                  << u"ﾎﾞｰﾚｰﾄに「,」は使えません。"_s;
}

void tst_CommSettingsDialog::unstorableBoxesRefused()
{
    QFETCH(int, box);
    QFETCH(QString, typed);
    QFETCH(int, button);
    QFETCH(QString, message);
    // A non-default setting makes it visible if a refused click overwrites it, which it must not.
    m_Main1.Comm_Setting = u"19200,E,7,2"_s;
    const QString before = m_Main1.Stng_FileName;
    Stng1Dialog &d = open();
    type(d.Combo1[box], typed);
    // The button is cast back from the int column. OK and save are refused alike.
    click(d, Button(button));

    // Only the message, naming the box; the focus goes to the box; nothing is stored or asked.
    QCOMPARE(m_dialogs->shown.size(), 1);
    QCOMPARE(m_dialogs->shown[0].kind, ShownDialog::MessageBox);
    QCOMPARE(m_dialogs->shown[0].title, u"通信設定"_s);
    QCOMPARE(m_dialogs->shown[0].text, message);
    // The refusal offers only an OK button.
    QCOMPARE(m_dialogs->shown[0].buttons, int(Platform::MsgOkOnly));
    QVERIFY(d.isVisible());
    // The focus may sit on the box's line edit, hence the descendant check.
    QVERIFY(d.focusWidget() == d.Combo1[box] || d.Combo1[box]->isAncestorOf(d.focusWidget()));
    QCOMPARE(m_Main1.Comm_Port, u"1"_s);
    QCOMPARE(m_Main1.Comm_Setting, u"19200,E,7,2"_s);
    QCOMPARE(m_Main1.Stng_FileName, before);
    QVERIFY(!QFile::exists(path(u"saved.pkf"_s)));
    // A refused save has changed nothing, so Cancel stays usable.
    QVERIFY(d.Command1[Cancel]->isEnabled());

    // Put right, the same button does its work.
    const std::array<QString, 5> good{u"2"_s, u"4800"_s, u"奇数"_s, u"8"_s, u"1"_s};
    type(d.Combo1[box], good[box]);
    // The file dialog opens during the click, so its answer has to be queued before it.
    if (button == Save)
        m_dialogs->answerFile(path(u"saved.pkf"_s));
    click(d, Button(button));
    if (button == Ok)
        QVERIFY(!d.isVisible());
    else
        QVERIFY(QFile::exists(path(u"saved.pkf"_s)));
    // Box 0 is the port. Box n otherwise is field n-1 of the stored setting: for example, box 3
    // reads field 2, the data bits. value() yields an empty string if the field is missing, which
    // then fails the comparison.
    const QString stored = box == 0 ? m_Main1.Comm_Port : m_Main1.Comm_Setting.split(u',').value(box - 1);
    // Parity is stored as its letter, so 奇数 comes back as O.
    QCOMPARE(stored, box == 2 ? u"O"_s : good[box]);
}

void tst_CommSettingsDialog::readMakesFileCurrent()
{
    // A settings file with other values, written as a save writes it.
    const QString other = path(u"other.pkf"_s);
    m_Main1.Comm_Port = u"5"_s;
    m_Main1.Comm_Setting = u"19200,O,7,2"_s;
    m_Main1.Comm_HndShake = u"2"_s;
    m_Main1.Snd_Term = 1;
    m_Main1.Stng_FileName = other;
    // The file is written from m_Main1 into Stng_FileName, the way a save writes it, so reading it
    // exercises the real format.
    p_SettingFileSave_sub();
    QVERIFY(QFile::exists(other));
    const QString before = path(u"def.pkf"_s);
    // The state is reset, so the values under test can only come from reading the file.
    m_Main1 = AppState();
    m_Main1.Stng_FileName = before;

    Stng1Dialog &d = open();
    // The file is read twice. The second read must not add list entries again, and each read
    // records its own Open dialog, which makes two in total.
    for (int round = 0; round < 2; ++round) {
        m_dialogs->answerFile(other);
        click(d, Read);
        QCOMPARE(m_Main1.Stng_FileName, other);
        QCOMPARE(boxTexts(d), (QStringList{u"5"_s, u"19200"_s, u"奇数"_s, u"7"_s, u"2"_s}));
        // Handshake "2" checks Option1[2], and Snd_Term 1 checks Option2[1]. The receive
        // terminator was never set, so it stays at 0.
        QCOMPARE(checkedOf(d.Option1), 2);
        QCOMPARE(checkedOf(d.Option2), 1);
        QCOMPARE(checkedOf(d.Option3), 0);
        // Reading has already replaced the stored state, so Cancel is disabled and cannot pretend
        // to undo it.
        QVERIFY(!d.Command1[Cancel]->isEnabled());
        // Each list holds its entries once.
        QCOMPARE((QList<int>{d.Combo1[0]->ListCount(), d.Combo1[1]->ListCount(), d.Combo1[2]->ListCount(),
                             d.Combo1[3]->ListCount(), d.Combo1[4]->ListCount()}),
                 (QList<int>{3, 5, 3, 3, 3}));
    }
    const ShownDialog &asked = m_dialogs->shown[0];
    QCOMPARE(asked.kind, ShownDialog::Open);
    QCOMPARE(asked.title, u"設定ﾌｧｲﾙを開く"_s);
    // The Open dialog's starting name is the current file as it was before the first read.
    QCOMPARE(asked.text, before);
    QCOMPARE(asked.filter, u"設定ﾌｧｲﾙ(*.pkf)|*.pkf"_s);
    QVERIFY(asked.flags & Platform::FlagFileMustExist);
    QVERIFY(asked.flags & Platform::FlagHideReadOnly);
    QCOMPARE(m_dialogs->shown.size(), 2);

    // Only OK leaves the dialog now.
    QTest::keyClick(&d, Qt::Key_Escape);
    // With Cancel disabled, Escape does not close the dialog either.
    QVERIFY(d.isVisible());
    click(d, Ok);
    QVERIFY(!d.isVisible());
    QCOMPARE(m_Main1.Comm_Setting, u"19200,O,7,2"_s);
}

void tst_CommSettingsDialog::readRefused_data()
{
    // %1 stands for the chosen path.
    QTest::addColumn<QString>("kind");
    // arg() replaces %1 with "%1" and %2 with the reason, so each row still carries %1 for the
    // path that the test fills in later.
    QTest::addColumn<QString>("message");

    const QString refused = u"ﾌｧｲﾙ %1 を開けません（%2）。"_s;
    // Nothing there: the program's own words.
    QTest::newRow("missing file") << "missing" << u"ﾌｧｲﾙが存在しません。\r%1"_s;
    // Something there that is no settings file: what it is, never "not there".
    QTest::newRow("FIFO") << "FIFO" << refused.arg(u"%1"_s, u"名前付きパイプ (FIFO) です"_s);
    QTest::newRow("folder") << "folder" << refused.arg(u"%1"_s, u"ディレクトリです"_s);
    QTest::newRow("device") << "device" << refused.arg(u"%1"_s, u"キャラクタデバイスです"_s);
    QTest::newRow("link loop") << "link loop" << refused.arg(u"%1"_s, u"シンボリックリンクの階層が多すぎます"_s);
}

void tst_CommSettingsDialog::readRefused()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // notAFile creates the named kind of thing in the temporary folder and returns its path. It
    // returns an empty path on failure.
    const QString chosen = notAFile(kind, m_dir->path());
    QVERIFY(!chosen.isEmpty());
    const QString before = m_Main1.Stng_FileName;
    const AppState state = m_Main1;
    Stng1Dialog &d = open();
    m_dialogs->answerFile(chosen);
    click(d, Read);   // a FIFO with no writer would hang a reader: this returns at once
    // The first record is the Open dialog, and the second is the refusal.
    QCOMPARE(m_dialogs->shown.size(), 2);
    QCOMPARE(m_dialogs->shown[1].kind, ShownDialog::MessageBox);
    QCOMPARE(m_dialogs->shown[1].title, u"設定ﾌｧｲﾙを開く"_s);
    QCOMPARE(m_dialogs->shown[1].buttons, int(Platform::MsgOkOnly));
    QCOMPARE(m_dialogs->shown[1].text, message.arg(chosen));
    // A refused read leaves the file name, the setting and Cancel as they were.
    QCOMPARE(m_Main1.Stng_FileName, before);
    QCOMPARE(m_Main1.Comm_Setting, state.Comm_Setting);
    QVERIFY(d.Command1[Cancel]->isEnabled());
#else
    QSKIP("FIFOs and device nodes are POSIX");
#endif
}

void tst_CommSettingsDialog::readDamagedFile()
{
    // Three lines: the load fails, but what it read is the state now, and the dialog shows it;
    // the handshake it cannot show is named and shown as none.
    const QString damaged = path(u"short.pkf"_s);
    {
        QFile f(damaged);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Only three lines are written: port, setting and handshake, with the handshake outside 0
        // to 3.
        f.write("4\r\n115200,N,8,1\r\n7\r\n");
    }
    Stng1Dialog &d = open();
    m_dialogs->answerFile(damaged);
    click(d, Read);
    // The file becomes current even though the load failed.
    QCOMPARE(m_Main1.Stng_FileName, damaged);
    QCOMPARE(boxTexts(d), (QStringList{u"4"_s, u"115200"_s, u"なし"_s, u"8"_s, u"1"_s}));
    QCOMPARE(checkedOf(d.Option1), 0);
    QCOMPARE(m_dialogs->shown.size(), 2);
    // The handshake message comes from the dialog, under its own title, not from the file reading.
    QCOMPARE(m_dialogs->shown[1].title, u"通信設定"_s);
    QVERIFY(m_dialogs->shown[1].text.contains(u"ﾊﾝﾄﾞｼｪｲｸ \"7\""_s));
    QVERIFY(!d.Command1[Cancel]->isEnabled());
    click(d, Ok);
    QCOMPARE(m_Main1.Comm_Port, u"4"_s);
    QCOMPARE(m_Main1.Comm_Setting, u"115200,N,8,1"_s);
    // The handshake shown as none is what OK stores.
    QCOMPARE(m_Main1.Comm_HndShake, u"0"_s);
}

void tst_CommSettingsDialog::readCancelled()
{
    const QString before = m_Main1.Stng_FileName;
    Stng1Dialog &d = open();
    // Each cancelNext covers only the next file dialog, so one is queued before each click.
    m_dialogs->cancelNext();
    click(d, Read);
    m_dialogs->cancelNext();
    click(d, Save);
    // The two file dialogs and nothing else.
    QCOMPARE(m_dialogs->shown.size(), 2);
    QCOMPARE(m_Main1.Stng_FileName, before);
    QVERIFY(d.Command1[Cancel]->isEnabled());
    QVERIFY(d.isVisible());
}

void tst_CommSettingsDialog::saveUnderNewName()
{
    // The path lacks the filter's extension, and the file is written under exactly this name.
    const QString target = path(u"line2"_s);   // typed without ".pkf": used as typed
    const QString before = m_Main1.Stng_FileName;
    Stng1Dialog &d = open();
    choose(d.Combo1[1], u"19200"_s);
    choose(d.Combo1[2], u"偶数"_s);
    choose(d.Combo1[3], u"7"_s);
    choose(d.Combo1[4], u"2"_s);
    m_dialogs->answerFile(target);
    click(d, Save);

    QCOMPARE(m_dialogs->shown.size(), 1);
    const ShownDialog &asked = m_dialogs->shown[0];
    QCOMPARE(asked.kind, ShownDialog::Save);
    QCOMPARE(asked.title, u"ﾌｧｲﾙを保存"_s);
    // The Save dialog starts at the current file name.
    QCOMPARE(asked.text, before);
    QCOMPARE(asked.filter, u"設定ﾌｧｲﾙ(*.pkf)|*.pkf"_s);
    // The dialog asks the overwrite question itself, as its own message box.
    // saveOverExistingCancelled checks this.
    QVERIFY(!(asked.flags & Platform::FlagOverwritePrompt));

    QCOMPARE(m_Main1.Stng_FileName, target);
    QCOMPARE(m_Main1.Comm_Setting, u"19200,E,7,2"_s);
    // The expected bytes are those of defaultSettingsFile with only the setting line changed, so
    // every other line must be written just as for the defaults.
    QByteArray expected = defaultSettingsFile;
    expected.replace("9600,N,8,1", "19200,E,7,2");
    QCOMPARE(readBytes(target), expected);
    // After a save, the dialog stays open and Cancel is disabled, as after a read.
    QVERIFY(!d.Command1[Cancel]->isEnabled());
    QVERIFY(d.isVisible());
}

void tst_CommSettingsDialog::saveOverExistingCancelled()
{
    const QString existing = path(u"kept.pkf"_s);
    {
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old contents\r\n");
    }
    const QString before = m_Main1.Stng_FileName;
    Stng1Dialog &d = open();
    choose(d.Combo1[1], u"19200"_s);
    m_dialogs->answerFile(existing);
    // Answers are used in the order queued: first the file dialog, then the overwrite question.
    m_dialogs->answerMessage(Platform::MsgCancel);
    click(d, Save);

    QCOMPARE(m_dialogs->shown.size(), 2);
    QCOMPARE(m_dialogs->shown[1].kind, ShownDialog::MessageBox);
    QCOMPARE(m_dialogs->shown[1].title, u"名前を付けて保存"_s);
    QCOMPARE(m_dialogs->shown[1].buttons, int(Platform::MsgOkCancel));
    // Cancelling the question leaves the file byte for byte, and the chosen baud rate is not
    // stored either.
    QCOMPARE(readBytes(existing), QByteArray("old contents\r\n"));
    QCOMPARE(m_Main1.Stng_FileName, before);
    QCOMPARE(m_Main1.Comm_Setting, u"9600,N,8,1"_s);
    QVERIFY(d.Command1[Cancel]->isEnabled());

    // Answered OK, the file is replaced.
    m_dialogs->answerFile(existing);
    m_dialogs->answerMessage(Platform::MsgOk);
    click(d, Save);
    QCOMPARE(m_Main1.Stng_FileName, existing);
    // Replacing writes the chosen setting as a line ending in CR LF.
    QVERIFY(readBytes(existing).contains("19200,N,8,1\r\n"));
    QVERIFY(!d.Command1[Cancel]->isEnabled());
}

void tst_CommSettingsDialog::shownModally()
{
    bool wasModal = false;
    // p_ShowStng1_sub blocks inside the modal dialog's loop. A zero timer queued beforehand runs
    // inside that loop, where it can inspect the dialog and press OK.
    QTimer::singleShot(0, this, [&] {
        QVERIFY(f_Stng1);
        wasModal = f_Stng1->isModal() && f_Stng1->isVisible();
        choose(f_Stng1->Combo1[1], u"1200"_s);
        click(*f_Stng1, Ok);
    });
    p_ShowStng1_sub();
    QVERIFY(wasModal);
    // f_Stng1 is set only while the dialog exists, and is null once it has closed.
    QVERIFY(!f_Stng1);
    QCOMPARE(m_Main1.Comm_Setting, u"1200,N,8,1"_s);
}

void tst_CommSettingsDialog::chosenFromTheMenuBar()
{
    // The whole path: Alt+S on the main window with the link closed, the main loop opens the
    // dialog, the operator picks 19200, 偶数, 7, 2 and OK; a later 開始 uses them.
    m_dialogs.reset();
    AppFixture app;
    QVERIFY(focusWindowControl(f_Main1, f_Main1));
    QTest::keyClick(f_Main1, Qt::Key_S, Qt::AltModifier);
    // Alt+S only records the request. The dialog itself opens later, from the main loop.
    QCOMPARE(m_Main1.req_Settei1, int16_t(1));

    bool shown = false;
    // The dialog opens inside app.pass() in its own modal loop. A 5 ms timer waits until f_Stng1
    // is the active modal widget before driving it.
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (!f_Stng1 || QApplication::activeModalWidget() != f_Stng1)
            return;
        poll.stop();
        shown = true;
        Stng1Dialog &d = *f_Stng1;
        // Unexpected box texts are logged and the dialog is rejected, so the modal loop still
        // ends. The check on Comm_Setting then fails the test.
        if (boxTexts(d) == QStringList{u"1"_s, u"9600"_s, u"なし"_s, u"8"_s, u"1"_s}) {
            choose(d.Combo1[1], u"19200"_s);
            choose(d.Combo1[2], u"偶数"_s);
            choose(d.Combo1[3], u"7"_s);
            choose(d.Combo1[4], u"2"_s);
            click(d, Ok);
        } else {
            qWarning() << "shown:" << boxTexts(d);
            d.reject();
        }
    });
    poll.start();
    app.pass();
    QVERIFY(shown);
    QVERIFY(!f_Stng1);
    // Handling the request clears the flag.
    QCOMPARE(m_Main1.req_Settei1, int16_t(0));
    QCOMPARE(m_Main1.Comm_Setting, u"19200,E,7,2"_s);

    QVERIFY(app.openLink());
    // Opening the link hands the stored setting to the port.
    QCOMPARE(CommLink::app().MSComm1.Settings(), u"19200,E,7,2"_s);
    QVERIFY(app.closeLink());
}

void tst_CommSettingsDialog::portInfoFollowsBox_data()
{
    // Columns: the text typed into the port box and the label text expected for it. An empty
    // expected text means the label is cleared.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");   // %1: the pseudo-terminal's path
    QTest::newRow("a device answers") << u"4"_s << u"COM4: %1"_s;
    QTest::newRow("blanks around the number") << u" 4 "_s << u"COM4: %1"_s;
    QTest::newRow("nothing answers") << u"5"_s << u"COM5: /nonexistent/ttyUSB7 — 応答するデバイスがありません"_s;
    QTest::newRow("a long description") << u"6"_s
                                        << u"COM6: /nonexistent/%1 — 応答するデバイスがありません"_s.arg(longDeviceName());
    QTest::newRow("no port number") << u"x"_s << QString();
    // 256 is out of range, and "x" is no number at all. Both clear the label.
    QTest::newRow("out of range") << u"256"_s << QString();
}

void tst_CommSettingsDialog::portInfoFollowsBox()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    // linkAs makes port 4 name the pseudo-terminal's slave. linkPort makes a number name any path,
    // including paths that do not exist.
    QVERIFY(device.linkAs(4));
    QVERIFY(PtyDevice::linkPort(5, u"/nonexistent/ttyUSB7"_s));
    QVERIFY(PtyDevice::linkPort(6, u"/nonexistent/"_s + longDeviceName()));
    // The port starts at 4, so the label first names the pseudo-terminal.
    m_Main1.Comm_Port = u"4"_s;
    Stng1Dialog &d = open();
    QCOMPARE(d.PortInfo->fullText(), u"COM4: %1"_s.arg(device.slavePath()));
    // The dialog's size and the label's place are taken before typing, so the checks after it can
    // show that nothing moved.
    const QSize dialogSize = d.size();
    const QRect infoPlace = d.PortInfo->geometry();
    type(d.Combo1[0], typed);
    const QString whole = shown.contains(u"%1"_s) ? shown.arg(device.slavePath()) : shown;
    QCOMPARE(d.PortInfo->fullText(), whole);
    QCOMPARE(d.PortInfo->toolTip(), whole);
    // Nothing moves: the label keeps its two lines, a longer text is cut with "…".
    QCoreApplication::processEvents();
    QCOMPARE(d.size(), dialogSize);
    QCOMPARE(d.PortInfo->geometry(), infoPlace);
    const QString shownText = d.PortInfo->text();
    const QStringList lines = shownText.split(u'\n');
    // The label shows at most two lines, and each must fit its contents width.
    QVERIFY2(lines.size() <= 2, qPrintable(shownText));
    for (const QString &line : lines)
        QVERIFY2(d.PortInfo->fontMetrics().horizontalAdvance(line) <= d.PortInfo->contentsRect().width(), qPrintable(line));
    // A cut text starts like the full text. An uncut one equals it once line breaks and the blanks
    // where it wrapped are removed.
    if (shownText.endsWith(QChar(0x2026)))
        QVERIFY(whole.startsWith(lines.constFirst()));
    else
        QCOMPARE(QString(shownText).remove(u'\n').remove(u' '), QString(whole).remove(u' '));
    // Wider than the whole dialog twice over: it cannot fit two lines.
    if (d.PortInfo->fontMetrics().horizontalAdvance(whole) > 2 * d.width())
        QVERIFY(shownText.endsWith(QChar(0x2026)));
    // The label sits under the port box.
    QVERIFY(d.PortInfo->isVisible());
    // The label sits between the port box and the baud rate box.
    QVERIFY(d.PortInfo->geometry().top() >= d.Combo1[0]->geometry().bottom());
    QVERIFY(d.PortInfo->geometry().bottom() <= d.Combo1[1]->geometry().top());
#else
    QSKIP("pseudo-terminals are POSIX");
#endif
}

void tst_CommSettingsDialog::linkedNumbersListedWithToolTips()
{
#ifdef Q_OS_UNIX
    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    // Port 12 names the pseudo-terminal. Ports 3 and 7 name paths that do not exist.
    QVERIFY(device.linkAs(12));
    QVERIFY(PtyDevice::linkPort(3, u"/nonexistent/ttyUSB7"_s));
    QVERIFY(PtyDevice::linkPort(7, u"/nonexistent/ttyACM0"_s));
    Stng1Dialog &d = open();
    QStringList entries;
    for (int i = 0; i < d.Combo1[0]->ListCount(); ++i)
        entries << d.Combo1[0]->List(i);
    // Linked numbers join the fixed entries in numeric order: 12 comes after 7. Number 3 is
    // already an entry, so it is not listed twice.
    QCOMPARE(entries, (QStringList{u"1"_s, u"2"_s, u"3"_s, u"7"_s, u"12"_s}));
    // Each entry's tooltip is held in the item data under ToolTipRole.
    const auto tip = [&](int i) { return d.Combo1[0]->itemData(i, Qt::ToolTipRole).toString(); };
    QCOMPARE(tip(2), u"COM3: /nonexistent/ttyUSB7 — 応答するデバイスがありません"_s);
    QCOMPARE(tip(3), u"COM7: /nonexistent/ttyACM0 — 応答するデバイスがありません"_s);
    QCOMPARE(tip(4), u"COM12: %1"_s.arg(device.slavePath()));
    // Only the start is fixed, because what follows depends on whether the machine's first serial
    // port answers.
    QVERIFY(tip(0).startsWith(u"COM1: /dev/ttyS0"_s));
    // Choosing an entry shows the same text under the box.
    choose(d.Combo1[0], u"12"_s);
    QCOMPARE(d.PortInfo->fullText(), tip(4));
#else
    QSKIP("pseudo-terminals are POSIX");
#endif
}

QTEST_MAIN(tst_CommSettingsDialog)
#include "tst_commsettingsdialog.moc"
