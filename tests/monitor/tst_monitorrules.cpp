// What a key press types and how the chat list changes, with no window.
#include "monitor/monitorrules.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Runs the pure rules from monitorrules.h without any widget; each _data slot builds a table that
// QTest feeds row by row to the slot of the same name without the suffix.
class tst_MonitorRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typedCharacters_data();
    void typedCharacters();
    void chatHistoryWith_data();
    void chatHistoryWith();
};

void tst_MonitorRules::typedCharacters_data()
{
    // Keys as the window system delivers them, with the text it gives each key.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    // The table stores modifiers as plain ints, and typedCharacters() turns them back into
    // Qt::KeyboardModifiers before the call.
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << "\r" << "\r";
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "\r" << "\r";
    // Rows with empty text check that the result is worked out from the key code alone when the
    // window system gives no text, here Enter still giving a CR.
    QTest::newRow("Enter without text") << int(Qt::Key_Return) << none << "" << "\r";
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << "\b" << "\b";
    QTest::newRow("Tab") << int(Qt::Key_Tab) << none << "\t" << "\t";
    QTest::newRow("Escape") << int(Qt::Key_Escape) << none << "\x1b" << "\x1b";
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << "\x01" << "\x01";
    // With no text the control code comes from the letter's place in the alphabet: Z is the 26th
    // letter, so 0x1a.
    QTest::newRow("Ctrl+Z without text") << int(Qt::Key_Z) << ctrl << "" << "\x1a";
    // Adding Shift to Ctrl leaves the control code unchanged, 0x03 as for Ctrl+C.
    QTest::newRow("Ctrl+Shift+C") << int(Qt::Key_C) << int(Qt::ControlModifier | Qt::ShiftModifier) << "\x03" << "\x03";
    QTest::newRow("Ctrl+[") << int(Qt::Key_BracketLeft) << ctrl << "" << "\x1b";
    QTest::newRow("Ctrl+\\") << int(Qt::Key_Backslash) << ctrl << "" << "\x1c";
    QTest::newRow("Ctrl+]") << int(Qt::Key_BracketRight) << ctrl << "" << "\x1d";
    QTest::newRow("Ctrl+^") << int(Qt::Key_AsciiCircum) << ctrl << "" << "\x1e";
    QTest::newRow("Ctrl+_") << int(Qt::Key_Underscore) << ctrl << "" << "\x1f";
    // Ctrl on a key outside those ranges types nothing, even though the event's text is "1", so
    // the text is not simply passed through when Ctrl is held.
    QTest::newRow("Ctrl+1 types nothing") << int(Qt::Key_1) << ctrl << "1" << "";
    // Enter keeps its CR when Ctrl is held.
    QTest::newRow("Ctrl+Enter is Enter") << int(Qt::Key_Return) << ctrl << "\r" << "\r";
    // Alt and Meta suppress every key in these rows, Enter included.
    QTest::newRow("Alt+a types nothing") << int(Qt::Key_A) << int(Qt::AltModifier) << "a" << "";
    QTest::newRow("Alt+Enter types nothing") << int(Qt::Key_Return) << int(Qt::AltModifier) << "\r" << "";
    QTest::newRow("Meta+a types nothing") << int(Qt::Key_A) << int(Qt::MetaModifier) << "a" << "";
    QTest::newRow("Shift+a") << int(Qt::Key_A) << int(Qt::ShiftModifier) << "A" << "A";
    QTest::newRow("kana key") << int(Qt::Key_unknown) << none << u"ｱ"_s << u"ｱ"_s;
    // One event may carry several characters, and all of them are kept in order.
    QTest::newRow("two characters in one event") << int(Qt::Key_P) << none << "pq" << "pq";
    // Control characters inside the text are stripped except tab: DEL and 0x01 go, so
    // "p\x7f\t\x01q" becomes "p\tq".
    QTest::newRow("control codes in the text dropped, tab kept") << int(Qt::Key_P) << none << "p\x7f\t\x01q" << "p\tq";
    // Keys that give no text type nothing. Delete types nothing as well, although its text is DEL.
    QTest::newRow("arrow") << int(Qt::Key_Left) << none << "" << "";
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none << "\x7f" << "";
    QTest::newRow("F5") << int(Qt::Key_F5) << none << "" << "";
}

void tst_MonitorRules::typedCharacters()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, typed);
    // The :: prefix reaches the free function; without it the name would resolve to this slot
    // itself.
    QCOMPARE(::typedCharacters(key, Qt::KeyboardModifiers(modifiers), text), typed);
}

void tst_MonitorRules::chatHistoryWith_data()
{
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("next");
    // An empty history simply gains the line.
    QTest::newRow("first line") << QStringList{} << "AT" << QStringList{u"AT"_s};
    QTest::newRow("new line on top") << QStringList{u"b"_s, u"a"_s} << "c" << QStringList{u"c"_s, u"b"_s, u"a"_s};
    // The history holds at most five lines, newest first, so a sixth line pushes "1" off the end.
    QTest::newRow("sixth line drops the oldest")
        << QStringList{u"5"_s, u"4"_s, u"3"_s, u"2"_s, u"1"_s} << "6" << QStringList{u"6"_s, u"5"_s, u"4"_s, u"3"_s, u"2"_s};
    // A line already in the list is not moved to the top: "ATZ" stays second and the list is
    // unchanged.
    QTest::newRow("a line in the list leaves it as it is")
        << QStringList{u"ATI"_s, u"ATZ"_s, u"AT"_s} << "ATZ" << QStringList{u"ATI"_s, u"ATZ"_s, u"AT"_s};
    // Even the oldest entry stays where it is when sent again, and nothing is dropped.
    QTest::newRow("the oldest line sent again stays last")
        << QStringList{u"5"_s, u"4"_s, u"3"_s, u"2"_s, u"1"_s} << "1" << QStringList{u"5"_s, u"4"_s, u"3"_s, u"2"_s, u"1"_s};
    // Matching is exact, so a change of case or a trailing blank makes a new entry.
    QTest::newRow("case matters") << QStringList{u"AT"_s} << "at" << QStringList{u"at"_s, u"AT"_s};
    QTest::newRow("a blank differs") << QStringList{u"AT"_s} << "AT " << QStringList{u"AT "_s, u"AT"_s};
    // An empty line is stored like any other line and is also not duplicated.
    QTest::newRow("empty line is a line") << QStringList{u"first"_s} << "" << QStringList{u""_s, u"first"_s};
    QTest::newRow("empty line again") << QStringList{u""_s, u"first"_s} << "" << QStringList{u""_s, u"first"_s};
}

void tst_MonitorRules::chatHistoryWith()
{
    QFETCH(QStringList, history);
    QFETCH(QString, line);
    QFETCH(QStringList, next);
    // The qualified call reaches the free function, not this slot.
    QCOMPARE(::chatHistoryWith(history, line), next);
}

// These tests use no widgets, so the guiless main runs them under a core application only.
QTEST_GUILESS_MAIN(tst_MonitorRules)
#include "tst_monitorrules.moc"
