#pragma once
// Finding text in the monitor's text, with no window: how two texts compare, the compiled
// text to find, and the search over a text handed over in pieces.
//
// Positions and lengths are in UTF-16 units of the text searched (for the monitor's Text, the
// same units as its SelStart and SelLength, each line break being CR LF), so a caller selects
// exactly the original characters of a match.
//
// How characters compare. Each character of the text and of the text to find is turned into a
// short sequence of code points, its search key, and a match is a run of whole characters of
// the text whose keys, one after the other, are the keys of the text to find:
//   - matchWidth off: the key is the character's full compatibility decomposition (from Qt's
//     Unicode data, one character at a time; the text is never normalised as a whole), so
//     full-width and half-width forms compare equal (ＡＢＣ = ABC, ｴﾗｰ = エラー, ｶﾞ = ガ, the
//     ideographic space = a space), and so do the other compatibility forms (① = 1, ㍻ = 平成,
//     … = ...). The voiced and semi-voiced sound marks compare equal in all their forms: the
//     combining ones (U+3099, U+309A, which ガ and パ decompose to), the spacing ones ゛゜ and the
//     half-width ﾞﾟ (whose compatibility decompositions would otherwise begin with a space).
//   - matchWidth on: the key is the character itself; nothing is decomposed.
//   - matchCase off: every code point of the key is case-folded (QChar::toCaseFolded), after
//     the decomposition (Ａ = a with matchWidth off; Ａ = ａ with it on).
//   - A surrogate pair is one character (𠮷 is U+20BB7).
//   - The placeholders of bytes that are not CP932 (Cp932::placeholderBase + byte) are their
//     own keys and no other character's key holds one, so ordinary text never matches them;
//     only a text to find holding the same placeholder does.
//   - The duplicate markers (Cp932::duplicateMarker to lastDuplicateMarker) that follow a
//     character are invisible and belong to it: they have no key, so ≒ finds both of CP932's
//     ≒, a match never starts at a marker and a match that ends at a character takes its
//     marker with it (the selection never splits the two). Markers in the text to find are
//     ignored. A marker that follows another marker, or starts the text, is a character of its
//     own that nothing typed matches.
//   - A match never splits a character from the combining mark after it: it does not end
//     where the next character's key begins with a combining mark (with matchWidth off, カ does
//     not find the first half of ｶﾞ, just as it does not find ガ).
//   - A match never spans a line break: a text to find that holds CR or LF (or a Unicode line
//     or paragraph separator) finds nothing.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <memory>

struct SearchOptions
{
    bool matchCase = false;    // "大文字と小文字を区別する"
    bool matchWidth = false;   // "全角と半角を区別する"
};

enum class SearchDirection { Down, Up };

// A match: its first unit and its length in units; start < 0 when there is none.
struct SearchMatch
{
    qsizetype start = -1;
    qsizetype length = 0;
    bool wrapped = false;   // found only after going round the end (or, up, the start) of the text

    bool found() const { return start >= 0; }
    qsizetype end() const { return start + length; }
    friend bool operator==(const SearchMatch &, const SearchMatch &) = default;
};

// The search key of one character (see above), for a code point that is not a duplicate marker.
QList<char32_t> searchKey(char32_t c, SearchOptions options);

// The text to find, compiled once for one set of options; cheap to copy and safe to use from
// several threads at once.
class SearchPattern
{
public:
    SearchPattern() = default;
    SearchPattern(QStringView needle, SearchOptions options);

    // True when the pattern can find anything: the text to find has a character that is not a
    // duplicate marker, and no line break.
    bool isValid() const;
    SearchOptions options() const;
    // The longest a match can be, in units: no match of this pattern is longer.
    qsizetype maxMatchLength() const;

    // The first match that starts at or after `from` (Down), or the match with the greatest
    // start among those that end at or before `from` (Up), in `text`. `from` is clamped to the
    // text. So a search down from the end of the last match and up from its start never finds
    // that match again, and neither finds overlapping matches.
    SearchMatch find(QStringView text, qsizetype from, SearchDirection direction) const;

    // The matches whose start lies in [startFrom, startTo) and that end at or before `endLimit`:
    // the first of them (Down) or the last (Up). The text outside the range gives the context:
    // the unit before a start tells whether a start is inside a character, and the units after
    // an end whether a mark or a marker follows. Ranges outside the text are clamped to it.
    SearchMatch findIn(QStringView text, qsizetype startFrom, qsizetype startTo, qsizetype endLimit,
                       SearchDirection direction) const;

private:
    struct Data;
    std::shared_ptr<const Data> d;
};

// Searches a text handed over as pieces in order (their concatenation is the text; a piece may
// end in the middle of a line, of a surrogate pair or between a character and its marker, and
// matches across such a boundary are found). Positions are offsets in the concatenation.
// Down finds the first match that starts at or after `from`; with `wrap` and none there, the
// first match of the text (which may be the one at `from` again), marked as wrapped. Up finds
// the last match that ends at or before `from`; with `wrap` and none there, the last match of
// the text, marked as wrapped. No piece is copied whole: only a few units around a boundary
// inside a line are. When `cancel` is given and becomes true, the search stops within about a
// million units and returns no match.
SearchMatch searchPieces(const QStringList &pieces, const SearchPattern &pattern, qsizetype from,
                         SearchDirection direction, bool wrap, const std::atomic<bool> *cancel = nullptr);
