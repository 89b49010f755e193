// How the monitor's search compares texts, and the search over a text handed over in pieces.
#include "monitor/searchrules.h"
#include "platform/cp932codec.h"
#include "testhelpers.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Wraps placeholder(byte) in a QString so it can be joined into test texts; the rows count it as
// one unit, e.g. "AB" + ph + "CD" has "CD" at 3.
QString ph(unsigned char byte)
{
    return QString(placeholder(byte));
}

// A duplicate marker as a one-unit string; the rows show that it belongs to the character before
// it and is skipped in a needle.
const QString marker = QString(QChar(Cp932::duplicateMarker));
// Two UTF-16 units, so yoshi.left(1) and yoshi.mid(1) give the lone halves that the rows and the
// random alphabet use.
const QString yoshi = QString::fromUcs4(U"\U00020BB7");        // 𠮷, a surrogate pair
const QString boldA = QString::fromUcs4(U"\U0001D400");        // MATHEMATICAL BOLD CAPITAL A

// Every way of cutting `text` into pieces that the piece search must agree on: one piece, two
// pieces at every point, three pieces at every pair of points (short texts), one unit a piece,
// and pieces with empty ones among them.
QList<QStringList> cuts(const QString &text)
{
    // The whole text as one piece comes first; each later list joins back to the same text.
    QList<QStringList> out{{text}};
    // a runs up to text.size() inclusive, so the cuts include an empty first piece and an empty
    // last piece.
    for (qsizetype a = 0; a <= text.size(); ++a) {
        out.append({text.left(a), text.mid(a)});
        // Three-piece cuts grow quadratically, so they are limited to short texts: at 24 units
        // they add 325 lists for every a and b pair.
        if (text.size() <= 24) {
            for (qsizetype b = a; b <= text.size(); ++b)
                out.append({text.left(a), text.mid(a, b - a), text.mid(b)});
        }
    }
    // One unit per piece, each followed by an empty piece: "ab" becomes {"a", "", "b", ""}. For
    // "ab" the function returns 11 lists in all.
    QStringList units;
    for (const QChar c : text)
        units << QString(c) << QString();
    out.append(units);
    return out;
}

} // namespace

// Checks SearchPattern::find on a whole text, searchPieces on the same text cut in many ways, and
// the per-character keys from searchKey that decide what compares equal.
class tst_SearchRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void find_data();
    void find();
    void keys_data();
    void keys();
    void soundMarks();
    void randomCuts();
    void longLineAcrossPieces();
    void cancelled();
};

void tst_SearchRules::find_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("matchWidth");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<int>("start");    // -1: no match
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("wrapped");

    // Each row searches down from 0 with no wrap and expects wrapped false; case and width are off
    // unless given.
    auto row = [](const char *name, const QString &text, const QString &needle, int start, int length,
                  bool matchCase = false, bool matchWidth = false) {
        QTest::newRow(name) << text << needle << matchCase << matchWidth << 0 << false << false << start << length
                            << false;
    };
    // Kana: half-width with its sound marks against the precomposed full-width character.
    row("ｶﾞ finds ガ", u"xガy"_s, u"ｶﾞ"_s, 1, 1);
    // The length is measured in the searched text, not in the needle: ガ is one unit, but the ｶﾞ it
    // finds is two units, so start 1 and length 2.
    row("ガ finds ｶﾞ", u"xｶﾞy"_s, u"ガ"_s, 1, 2);
    row("ﾊﾟ finds パ", u"ハパ"_s, u"ﾊﾟ"_s, 1, 1);
    row("パ finds ﾊﾟ", u"ﾊﾊﾟ"_s, u"パ"_s, 1, 2);
    row("ｳﾞ finds ヴ", u"ヴァ"_s, u"ｳﾞ"_s, 0, 1);
    row("ヴ finds ｳﾞ", u"ｳﾞｧ"_s, u"ヴ"_s, 0, 2);
    row("ｴﾗｰ finds エラー", u"通信エラー発生"_s, u"ｴﾗｰ"_s, 2, 3);
    row("エラー finds ｴﾗｰ", u"ERR ｴﾗｰ"_s, u"エラー"_s, 4, 3);
    row("ﾃﾞｰﾀ finds データ", u"データ"_s, u"ﾃﾞｰﾀ"_s, 0, 3);
    row("ガ finds カ with the spacing mark", u"カ゛"_s, u"ガ"_s, 0, 2);
    row("ｶﾞ finds カ with the spacing mark", u"カ゛"_s, u"ｶﾞ"_s, 0, 2);
    row("ﾊﾟ finds ハ with the spacing semi-voiced mark", u"ハ゜"_s, u"ﾊﾟ"_s, 0, 2);
    // The mark must match as well: the voiced mark does not find the semi-voiced パ.
    row("ﾊﾞ does not find パ", u"パ"_s, u"ﾊﾞ"_s, -1, 0);
    row("カ does not find ガ", u"ガ"_s, u"カ"_s, -1, 0);
    // A match cannot end between a letter and the mark that follows it, so カ does not find the ｶ
    // of ｶﾞ.
    row("カ does not find the first half of ｶﾞ", u"ｶﾞ"_s, u"カ"_s, -1, 0);
    row("カ does not find カ with the spacing mark", u"カ゛"_s, u"カ"_s, -1, 0);
    // In ｶﾞｶﾅ the first ｶ carries the mark, so the match is the ｶ at 2.
    row("カ finds ｶ before another letter", u"ｶﾞｶﾅ"_s, u"カ"_s, 2, 1);
    row("ﾞ on its own finds ゛", u"a゛"_s, u"ﾞ"_s, 1, 1);
    row("゛ on its own finds ﾞ after a letter", u"ｶﾞ"_s, u"゛"_s, 1, 1);
    row("ﾞ does not find the mark inside ガ", u"ガ"_s, u"ﾞ"_s, -1, 0);
    // With width off, the full-width space and the ASCII space fold together in both directions.
    row("full-width space finds a space", u"a b"_s, u"　"_s, 1, 1);
    row("a space finds a full-width space", u"a　b"_s, u" "_s, 1, 1);
    // Compatibility forms fold to their plain forms, and the match covers only the one unit of the
    // text: … at 4 with length 1.
    row("compatibility forms: 1 finds ①", u"x①"_s, u"1"_s, 1, 1);
    row("compatibility forms: ... finds …", u"wait…"_s, u"..."_s, 4, 1);
    row("a space does not find the space inside ¨", u"¨"_s, u" "_s, -1, 0);

    // Width on: every character compares as itself.
    row("width on: ｴﾗｰ does not find エラー", u"エラー"_s, u"ｴﾗｰ"_s, -1, 0, false, true);
    // With width on, only the half-width copy at 3 matches, not the full-width エラー at 0.
    row("width on: ｴﾗｰ finds ｴﾗｰ", u"エラーｴﾗｰ"_s, u"ｴﾗｰ"_s, 3, 3, false, true);
    row("width on: ｶﾞ does not find ガ", u"ガ"_s, u"ｶﾞ"_s, -1, 0, false, true);
    row("width on: ＡＢＣ does not find ABC", u"ABC"_s, u"ＡＢＣ"_s, -1, 0, false, true);
    // With width on, the ｶ of ｶﾞ is found alone, unlike the width-off row above.
    row("width on: ｶ finds the ｶ of ｶﾞ", u"ｶﾞ"_s, u"ｶ"_s, 0, 1, false, true);
    row("width on: ゛ does not find ﾞ", u"ﾞ"_s, u"゛"_s, -1, 0, false, true);

    // Full-width Latin and case.
    row("ＡＢＣ finds ABC", u"xABC"_s, u"ＡＢＣ"_s, 1, 3);
    row("ABC finds ＡＢＣ", u"xＡＢＣ"_s, u"ABC"_s, 1, 3);
    row("abc finds ＡＢＣ, case off", u"ＡＢＣ"_s, u"abc"_s, 0, 3);
    row("abc does not find ＡＢＣ, case on", u"ＡＢＣ"_s, u"abc"_s, -1, 0, true);
    // With case on and width off, ａ still folds to a, but Ａ differs in case.
    row("a finds ａ but not Ａ, case on", u"Ａａ"_s, u"a"_s, 1, 1, true);
    row("ａ finds Ａ, width on, case off", u"Ａ"_s, u"ａ"_s, 0, 1, false, true);
    row("ａ does not find Ａ, width on, case on", u"Ａ"_s, u"ａ"_s, -1, 0, true, true);
    row("ａ does not find a, width on", u"a"_s, u"ａ"_s, -1, 0, false, true);
    row("error finds ERROR, case off", u"E: ERROR"_s, u"error"_s, 3, 5);
    row("error does not find ERROR, case on", u"E: ERROR"_s, u"error"_s, -1, 0, true);
    row("Error finds Error, case on", u"ERROR Error"_s, u"Error"_s, 6, 5, true);
    // Case folding covers accented letters, but accents are not removed: e does not find é.
    row("é finds É, case off", u"CAFÉ"_s, u"café"_s, 0, 4);
    row("é does not find É, case on", u"CAFÉ"_s, u"CAFé"_s, -1, 0, true);
    row("e does not find é", u"é"_s, u"e"_s, -1, 0);

    // Surrogate pairs are characters.
    row("𠮷 is found", u"a"_s + yoshi + u"野家"_s, yoshi + u"野"_s, 1, 3);
    row("𠮷 is found, width on", u"a"_s + yoshi, yoshi, 1, 2, true, true);
    // Half a pair neither finds the pair nor starts a match inside it.
    row("half a pair does not find the pair", yoshi, yoshi.left(1), -1, 0);
    row("the second half of a pair is no start", yoshi, yoshi.mid(1), -1, 0);
    // With width off, the bold letter folds to A, and the match spans both of its units.
    row("A finds a mathematical bold A (width off)", u"x"_s + boldA, u"A"_s, 1, 2);
    row("A does not find it with width on", u"x"_s + boldA, u"A"_s, -1, 0, false, true);

    // Placeholders of bytes that are not CP932.
    row("text next to a placeholder is found", u"AB"_s + ph(0x80) + u"CD"_s, u"AB"_s, 0, 2);
    row("text after a placeholder is found", u"AB"_s + ph(0x80) + u"CD"_s, u"cd"_s, 3, 2);
    // A placeholder matches only itself and splits the text around it, so "BC" is not found across
    // it.
    row("a placeholder between breaks the text", u"AB"_s + ph(0x80) + u"CD"_s, u"BC"_s, -1, 0);
    row("a placeholder finds itself", u"AB"_s + ph(0xFD) + u"CD"_s, u"B"_s + ph(0xFD) + u"C"_s, 1, 3);
    row("a placeholder finds no other", u"AB"_s + ph(0xFD) + u"CD"_s, u"B"_s + ph(0xFE) + u"C"_s, -1, 0);
    // Placeholders are not folded: ph(0xE1) skips ph(0xC1) and is found at 1.
    row("a placeholder is not folded", ph(0xC1) + ph(0xE1), ph(0xE1), 1, 1);
    row("a placeholder finds itself, width and case on", ph(0x80) + ph(0xA0), ph(0xA0), 1, 1, true, true);

    // Duplicate markers belong to the character before them.
    row("a match takes its marker", u"x≒"_s + marker + u"y"_s, u"≒"_s, 1, 2);
    row("a match takes its marker at the end", u"x≒"_s + marker, u"x≒"_s, 0, 3);
    row("a marker inside a match is passed over", u"≒"_s + marker + u"≒"_s, u"≒≒"_s, 0, 3);
    row("a marker in the text to find is ignored", u"≒="_s, u"≒"_s + marker + u"="_s, 0, 2);
    // The marker is dropped from the needle, which leaves "x"; the x at 2 is found.
    row("no match starts at a marker", u"≒"_s + marker + u"x"_s, marker + u"x"_s, 2, 1);
    // Only the first marker is attached to a; the second one counts as a character, so it sits
    // between a and b.
    row("a marker after a marker is a character", u"a"_s + marker + marker + u"b"_s, u"ab"_s, -1, 0);

    // Line breaks.
    row("no match across CR LF", u"ab\r\ncd"_s, u"bc"_s, -1, 0);
    row("a text to find with a line break finds nothing", u"ab\r\ncd"_s, u"b\r\nc"_s, -1, 0);
    row("a text to find with LF finds nothing", u"ab\ncd"_s, u"b\nc"_s, -1, 0);
    row("a text to find with a line separator finds nothing", u"ab\u2028cd"_s, u"b\u2028c"_s, -1, 0);
    row("a match after a line break", u"ab\r\ncd"_s, u"cd"_s, 4, 2);
    row("a match before a line break", u"ab\r\ncd"_s, u"ab"_s, 0, 2);

    row("an empty text to find finds nothing", u"abc"_s, QString(), -1, 0);
    row("a text of markers finds nothing", u"≒"_s + marker, marker, -1, 0);
    row("nothing in an empty text", QString(), u"a"_s, -1, 0);

    // Directions and wrapping.
    auto dir = [](const char *name, const QString &text, const QString &needle, int from, bool up, bool wrap,
                  int start, int length, bool wrapped) {
        QTest::newRow(name) << text << needle << false << false << from << up << wrap << start << length << wrapped;
    };
    const QString abc = u"abc abc abc"_s;
    dir("down from the start", abc, u"abc"_s, 0, false, false, 0, 3, false);
    dir("down from the end of the first", abc, u"abc"_s, 3, false, false, 4, 3, false);
    // Searching down, a match must start at or after from: the abc at 4 starts before 5, so the
    // result is 8.
    dir("down from inside a match", abc, u"abc"_s, 5, false, false, 8, 3, false);
    dir("down past the last, no wrap", abc, u"abc"_s, 11, false, false, -1, 0, false);
    dir("down past the last wraps", abc, u"abc"_s, 11, false, true, 0, 3, true);
    dir("down past the only match wraps to it", u"xxabcxx"_s, u"abc"_s, 5, false, true, 2, 3, true);
    dir("down from beyond the text", abc, u"abc"_s, 99, false, true, 0, 3, true);
    dir("up from the end", abc, u"abc"_s, 11, true, false, 8, 3, false);
    // Searching up, a match must end at or before from: the abc at 4 ends at 7, which is not past
    // 8, so it is found.
    dir("up from the start of the last", abc, u"abc"_s, 8, true, false, 4, 3, false);
    dir("up from inside a match", abc, u"abc"_s, 6, true, false, 0, 3, false);
    // The first abc ends at 3, past 2, so nothing lies above.
    dir("up before the first, no wrap", abc, u"abc"_s, 2, true, false, -1, 0, false);
    dir("up before the first wraps", abc, u"abc"_s, 0, true, true, 8, 3, true);
    // The match at 2 ends at 5, past from = 3, so it is only reached by wrapping round, and
    // wrapped is true.
    dir("up wraps to a match that ends past the start", u"xxabcxx"_s, u"abc"_s, 3, true, true, 2, 3, true);
    // When nothing matches at all, wrapped stays false.
    dir("nothing to wrap to", abc, u"abd"_s, 5, false, true, -1, 0, false);
    // Matches do not overlap: searching down from 2 gives 2, not 1.
    dir("down: no overlapping matches", u"aaaa"_s, u"aa"_s, 2, false, false, 2, 2, false);
    dir("up: no overlapping matches", u"aaaa"_s, u"aa"_s, 2, true, false, 0, 2, false);
    // In units, the text is ｶ0 ﾞ1 space 2, ガ3, space 4, ｶ5 ﾞ6. Searching up from 5 gives the ガ at
    // 3 with length 1.
    dir("up with a kana match of another length", u"ｶﾞ ガ ｶﾞ"_s, u"ガ"_s, 5, true, false, 3, 1, false);
    dir("down after ｶﾞ", u"ｶﾞ ガ ｶﾞ"_s, u"ｶﾞ"_s, 2, false, false, 3, 1, false);
}

void tst_SearchRules::find()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(bool, matchCase);
    QFETCH(bool, matchWidth);
    QFETCH(int, from);
    QFETCH(bool, up);
    QFETCH(bool, wrap);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(bool, wrapped);

    const SearchPattern pattern(needle, {matchCase, matchWidth});
    const SearchDirection direction = up ? SearchDirection::Up : SearchDirection::Down;
    const SearchMatch expected = start < 0 ? SearchMatch{} : SearchMatch{start, length, wrapped};
    // pattern.find takes no wrap flag, so it is only compared on rows that do not wrap;
    // searchPieces is checked on every row.
    if (!wrap)
        QCOMPARE(pattern.find(text, from, direction), expected);
    // The same, however the text is cut into pieces.
    for (const QStringList &pieces : cuts(text)) {
        const SearchMatch m = searchPieces(pieces, pattern, from, direction, wrap);
        // Prints the failing cut before the comparison fails, since many cuts share one row.
        if (m != expected)
            qWarning() << "pieces" << pieces;
        QCOMPARE(m, expected);
    }
}

void tst_SearchRules::keys_data()
{
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("matchWidth");
    QTest::newRow("case off, width off") << false << false;
    QTest::newRow("case on, width off") << true << false;
    QTest::newRow("case off, width on") << false << true;
    QTest::newRow("case on, width on") << true << true;
}

// No character's key holds a placeholder or a marker, so typed text never finds either; a
// placeholder's key is itself.
void tst_SearchRules::keys()
{
    QFETCH(bool, matchCase);
    QFETCH(bool, matchWidth);
    const SearchOptions options{matchCase, matchWidth};
    // Every code point below the bound is checked except lone surrogates and the duplicate-marker
    // range.
    for (char32_t c = 0; c < 0x30000; ++c) {
        if (QChar::isSurrogate(c) || (c >= Cp932::duplicateMarker && c <= Cp932::lastDuplicateMarker))
            continue;
        const QList<char32_t> key = searchKey(c, options);
        // The placeholder range is placeholderBase plus 0x80 to 0xFF, the same byte range that ph
        // is given.
        const bool isPlaceholder = c >= char32_t(Cp932::placeholderBase + 0x80)
                                   && c <= char32_t(Cp932::placeholderBase + 0xFF);
        if (isPlaceholder) {
            QCOMPARE(key, QList<char32_t>{c});
            continue;
        }
        QVERIFY2(!key.isEmpty(), qPrintable(QString::number(c, 16)));
        for (char32_t k : key) {
            QVERIFY2(k < char32_t(Cp932::placeholderBase + 0x80) || k > char32_t(Cp932::placeholderBase + 0xFF),
                     qPrintable(QString::number(c, 16)));
            QVERIFY2(k < Cp932::duplicateMarker || k > Cp932::lastDuplicateMarker, qPrintable(QString::number(c, 16)));
        }
    }
}

// The voiced and semi-voiced marks compare equal in all their forms with width off.
void tst_SearchRules::soundMarks()
{
    // Combining, spacing and half-width marks all key to the combining mark. This is how ガ, ｶﾞ and
    // カ゛ reach the same key: カ followed by the mark.
    const SearchOptions loose{false, false};
    for (char32_t c : {0x3099, 0x309B, 0xFF9E})
        QCOMPARE(searchKey(c, loose), QList<char32_t>{0x3099});
    for (char32_t c : {0x309A, 0x309C, 0xFF9F})
        QCOMPARE(searchKey(c, loose), QList<char32_t>{0x309A});
    QCOMPARE(searchKey(U'ガ', loose), (QList<char32_t>{U'カ', 0x3099}));
    QCOMPARE(searchKey(U'ゞ', loose), (QList<char32_t>{U'ゝ', 0x3099}));
}

// Texts of the characters that need care, cut at random: the piece search finds what the
// search of the whole text finds, in both directions.
void tst_SearchRules::randomCuts()
{
    // The alphabet holds the units that need care, CR LF as one entry and a lone high surrogate
    // among them.
    const QStringList alphabet{u"a"_s, u"A"_s, u"ａ"_s, u"ｶ"_s, u"ﾞ"_s, u"カ"_s, u"ガ"_s, u"゛"_s, marker, u"≒"_s,
                               u"\r\n"_s, ph(0x80), yoshi, yoshi.left(1), u" "_s};
    // A fixed seed makes every run test the same 400 texts.
    QRandomGenerator random(17);
    for (int round = 0; round < 400; ++round) {
        QString text;
        const int length = random.bounded(1, 60);
        for (int i = 0; i < length; ++i)
            text += alphabet.at(random.bounded(int(alphabet.size())));
        QString needle;
        for (int i = random.bounded(1, 4); i > 0; --i)
            needle += alphabet.at(random.bounded(int(alphabet.size())));
        const SearchPattern pattern(needle, {random.bounded(2) == 1, random.bounded(2) == 1});
        QStringList pieces;
        // Pieces are 0 to 4 units long, so empty pieces and cuts inside pairs and CR LF occur.
        for (qsizetype at = 0; at < text.size();) {
            const qsizetype n = random.bounded(0, 5);
            pieces << text.mid(at, n);
            at += n;
        }
        const qsizetype from = random.bounded(int(text.size()) + 1);
        for (const SearchDirection direction : {SearchDirection::Down, SearchDirection::Up}) {
            const SearchMatch whole = pattern.find(text, from, direction);
            // No wrap here, because pattern.find has no wrap flag to compare with.
            const SearchMatch cut = searchPieces(pieces, pattern, from, direction, false);
            if (whole != cut)
                qWarning() << "text" << text << "needle" << needle << "from" << from << "pieces" << pieces;
            QCOMPARE(cut, whole);
        }
    }
}

// A line far longer than a match, in pieces of a few kilobytes (as a document holds it), with
// matches on either side of every cut.
void tst_SearchRules::longLineAcrossPieces()
{
    // Numbers, each followed by ｴﾗｰ, until the line reaches 100,000 units, so matches fall at
    // offsets that keep shifting.
    QString line;
    for (int i = 0; line.size() < 100000; ++i)
        line += QString::number(i) + u"ｴﾗｰ"_s;
    QStringList pieces;
    // Pieces of 4093 units do not line up with the match spacing, so cuts land inside matches and
    // on either side of them.
    for (qsizetype at = 0; at < line.size(); at += 4093)
        pieces << line.mid(at, 4093);
    const SearchPattern pattern(u"エラー"_s, {});
    qsizetype from = 0;
    qsizetype count = 0;
    for (;;) {
        const SearchMatch m = searchPieces(pieces, pattern, from, SearchDirection::Down, false);
        // indexOf of the half-width form is the expected result, since the line holds only digits
        // and ｴﾗｰ and the full-width needle folds to it.
        const qsizetype expected = line.indexOf(u"ｴﾗｰ"_s, from);
        QCOMPARE(m.start, expected);
        if (!m.found())
            break;
        QCOMPARE(m.length, 3);
        // The next search starts at the end of this match, so each ｴﾗｰ is counted once.
        from = m.end();
        ++count;
    }
    QCOMPARE(count, line.count(u"ｴﾗｰ"_s));
}

void tst_SearchRules::cancelled()
{
    // One piece of 3,000,000 'a' and then b, so the search has to run through the whole piece
    // first.
    const QStringList pieces{QString(3'000'000, u'a') + u"b"_s};
    const SearchPattern pattern(u"b"_s, {});
    std::atomic<bool> cancel{false};
    // A flag that stays false does not change the result: b is found at 3,000,000.
    QCOMPARE(searchPieces(pieces, pattern, 0, SearchDirection::Down, true, &cancel), (SearchMatch{3'000'000, 1}));
    cancel = true;
    // With the flag already set, the search returns no match.
    QVERIFY(!searchPieces(pieces, pattern, 0, SearchDirection::Down, true, &cancel).found());
}

QTEST_GUILESS_MAIN(tst_SearchRules)
#include "tst_searchrules.moc"
