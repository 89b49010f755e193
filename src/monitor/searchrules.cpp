#include "monitor/searchrules.h"

#include "platform/cp932codec.h"

#include <QChar>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

using Key = QVarLengthArray<char32_t, 32>;

constexpr char32_t placeholderFirst = Cp932::placeholderBase + 0x80;
constexpr char32_t placeholderLast = Cp932::placeholderBase + 0xFF;

bool isMarker(char16_t c)
{
    return c >= Cp932::duplicateMarker && c <= Cp932::lastDuplicateMarker;
}

// CR and LF, and the Unicode line and paragraph separators, which a text document uses inside.
bool isLineBreak(char32_t c)
{
    return c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029;
}

// The code point at s[i], moving i past it; half a pair on its own is taken as it is.
char32_t takeCodePoint(QStringView s, qsizetype &i)
{
    const char16_t u = s[i++].unicode();
    if (QChar::isHighSurrogate(u) && i < s.size() && s[i].isLowSurrogate())
        return QChar::surrogateToUcs4(u, s[i++].unicode());
    return u;
}

// The voiced and semi-voiced sound marks in all their forms, as the combining mark. The
// spacing marks decompose to a space and the combining mark, which would make ゛ compare as a
// space followed by a mark; the half-width marks decompose to the combining mark or to the
// spacing one, depending on the Unicode data.
char32_t soundMark(char32_t c)
{
    switch (c) {
    case 0x309B: case 0xFF9E: return 0x3099;
    case 0x309C: case 0xFF9F: return 0x309A;
    default: return c;
    }
}

void appendKey(char32_t c, SearchOptions options, Key &key, int depth = 0)
{
    // Placeholders stand for bytes, not characters: never decomposed or folded.
    if (c >= placeholderFirst && c <= placeholderLast) {
        key.append(c);
        return;
    }
    if (!options.matchWidth) {
        c = soundMark(c);
        const QString decomposed = QChar::decomposition(c);
        if (!decomposed.isEmpty() && depth < 8) {
            for (qsizetype i = 0; i < decomposed.size();)
                appendKey(takeCodePoint(decomposed, i), options, key, depth + 1);
            return;
        }
    }
    if (!options.matchCase) {
        const char32_t folded = QChar::toCaseFolded(c);
        // A folded character may decompose in turn (the Kelvin sign folds to k, the Angstrom
        // sign to å).
        if (folded != c && depth < 8) {
            appendKey(folded, options, key, depth + 1);
            return;
        }
    }
    key.append(c);
}

// The keys of all BMP characters for one set of options, built once on first use. ref[u] has
// the key's length in its low 5 bits: 1 with the code point above it, 2..31 with its offset in
// `pool` above it, 0 for a unit that needs a closer look (a surrogate, a duplicate marker, a key
// too long for the field). mark[u] says whether the key begins with a combining mark.
struct KeyTable
{
    std::vector<quint32> ref;
    std::vector<char32_t> pool;
    std::array<quint64, 1024> mark{};

    explicit KeyTable(SearchOptions options) : ref(0x10000, 0)
    {
        Key key;
        for (char32_t u = 0; u < 0x10000; ++u) {
            if (QChar::isSurrogate(u) || isMarker(char16_t(u)))
                continue;
            key.clear();
            appendKey(u, options, key);
            if (QChar::combiningClass(key.front()) != 0)
                mark[u >> 6] |= quint64(1) << (u & 63);
            if (key.size() == 1) {
                ref[u] = quint32(key.front()) << 5 | 1;
            } else if (key.size() < 32) {
                ref[u] = quint32(pool.size()) << 5 | quint32(key.size());
                pool.insert(pool.end(), key.begin(), key.end());
            }
        }
    }
};

const KeyTable &keyTable(SearchOptions options)
{
    // One table per set of options; the four are independent, so a search with one set never
    // waits for another's table to be built.
    if (options.matchWidth) {
        if (options.matchCase) {
            static const KeyTable exact({true, true});
            return exact;
        }
        static const KeyTable folded({false, true});
        return folded;
    }
    if (options.matchCase) {
        static const KeyTable decomposed({true, false});
        return decomposed;
    }
    static const KeyTable loose({false, false});
    return loose;
}

bool testBit(const std::array<quint64, 1024> &bits, char16_t u)
{
    return (bits[u >> 6] >> (u & 63)) & 1;
}

} // namespace

QList<char32_t> searchKey(char32_t c, SearchOptions options)
{
    Key key;
    appendKey(c, options, key);
    return QList<char32_t>(key.begin(), key.end());
}

struct SearchPattern::Data
{
    SearchOptions options;
    const KeyTable *table = nullptr;
    std::vector<char32_t> key;
    // Units that can begin a match: those whose key begins with the key's first code point.
    std::array<quint64, 1024> first{};

    // The key of the character at s[i] and its length in units (a surrogate pair is two, its
    // markers are not counted). A duplicate marker that follows a character has an empty key.
    // Only for units whose table entry says to look closer.
    static qsizetype closerKey(const Data &d, const char16_t *s, qsizetype i, qsizetype n, Key &key)
    {
        key.clear();
        const char16_t u = s[i];
        if (isMarker(u)) {
            if (i == 0 || isMarker(s[i - 1]))
                key.append(u);
            return 1;
        }
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            appendKey(QChar::surrogateToUcs4(u, s[i + 1]), d.options, key);
            return 2;
        }
        if (QChar::isSurrogate(u))
            key.append(u);   // half a pair on its own: only itself
        else
            appendKey(u, d.options, key);
        return 1;
    }

    // Whether the key of the character at s[i] begins with a combining mark.
    bool markAt(const char16_t *s, qsizetype i, qsizetype n) const
    {
        if (table->ref[s[i]] != 0)
            return testBit(table->mark, s[i]);
        Key key;
        closerKey(*this, s, i, n, key);
        return !key.isEmpty() && QChar::combiningClass(key.front()) != 0;
    }

    // The end of the match that starts at s[i], or -1.
    qsizetype matchEnd(const char16_t *s, qsizetype i, qsizetype n) const
    {
        const char16_t u = s[i];
        // Never from the second half of a surrogate pair or from a character's marker.
        if (i > 0 && ((QChar::isLowSurrogate(u) && QChar::isHighSurrogate(s[i - 1]))
                      || (isMarker(u) && !isMarker(s[i - 1]))))
            return -1;
        const char32_t *k = key.data();
        const char32_t *const kEnd = k + key.size();
        const quint32 *ref = table->ref.data();
        Key closer;
        while (k < kEnd) {
            if (i >= n)
                return -1;
            const quint32 r = ref[s[i]];
            const quint32 length = r & 31;
            if (length == 1) {
                if ((r >> 5) != *k)
                    return -1;
                ++k;
                ++i;
            } else if (length != 0) {
                if (length > quint32(kEnd - k)
                    || std::memcmp(table->pool.data() + (r >> 5), k, length * sizeof(char32_t)) != 0)
                    return -1;
                k += length;
                ++i;
            } else {
                const qsizetype units = closerKey(*this, s, i, n, closer);
                if (closer.size() > kEnd - k || !std::equal(closer.begin(), closer.end(), k))
                    return -1;
                k += closer.size();
                i += units;
            }
        }
        // The marker of the last character goes with it.
        if (i < n && isMarker(s[i]) && !isMarker(s[i - 1]))
            ++i;
        if (i < n && markAt(s, i, n))
            return -1;
        return i;
    }
};

SearchPattern::SearchPattern(QStringView needle, SearchOptions options)
{
    auto data = std::make_shared<Data>();
    data->options = options;
    Key key;
    for (qsizetype i = 0; i < needle.size();) {
        const char32_t c = takeCodePoint(needle, i);
        if (isLineBreak(c))
            return;   // stays invalid: no match spans a line break
        if (c >= Cp932::duplicateMarker && c <= Cp932::lastDuplicateMarker)
            continue;
        if (QChar::isSurrogate(c))
            key.append(c);
        else
            appendKey(c, options, key);
    }
    if (key.isEmpty())
        return;
    data->key.assign(key.begin(), key.end());
    data->table = &keyTable(options);

    const char32_t head = key.front();
    const quint32 *ref = data->table->ref.data();
    const char32_t *pool = data->table->pool.data();
    for (char32_t u = 0; u < 0x10000; ++u) {
        const quint32 r = ref[u];
        bool candidate;
        if ((r & 31) == 1) {
            candidate = (r >> 5) == head;
        } else if (r != 0) {
            candidate = pool[r >> 5] == head;
        } else if (QChar::isHighSurrogate(u)) {
            // A pair's key is worked out where it stands; without decomposition a pair only
            // folds to a pair.
            candidate = !options.matchWidth || head > 0xFFFF || head == u;
        } else if (QChar::isSurrogate(u) || isMarker(char16_t(u))) {
            candidate = head == u;   // half a pair on its own, a marker on its own
        } else {
            Key longKey;   // too long for the table
            appendKey(u, options, longKey);
            candidate = longKey.front() == head;
        }
        if (candidate)
            data->first[u >> 6] |= quint64(1) << (u & 63);
    }
    d = std::move(data);
}

bool SearchPattern::isValid() const
{
    return d != nullptr;
}

SearchOptions SearchPattern::options() const
{
    return d ? d->options : SearchOptions{};
}

qsizetype SearchPattern::maxMatchLength() const
{
    // Every character of a match has a key of at least one code point, and takes at most two
    // units and a marker.
    return d ? 3 * qsizetype(d->key.size()) : 0;
}

SearchMatch SearchPattern::find(QStringView text, qsizetype from, SearchDirection direction) const
{
    if (direction == SearchDirection::Down)
        return findIn(text, from, text.size(), text.size(), direction);
    return findIn(text, 0, from, from, direction);
}

SearchMatch SearchPattern::findIn(QStringView text, qsizetype startFrom, qsizetype startTo, qsizetype endLimit,
                                  SearchDirection direction) const
{
    if (!d)
        return {};
    const qsizetype n = text.size();
    const qsizetype lo = std::clamp<qsizetype>(startFrom, 0, n);
    const qsizetype hi = std::clamp<qsizetype>(startTo, lo, n);
    endLimit = std::min(endLimit, n);
    const char16_t *s = text.utf16();
    const auto &first = d->first;
    if (direction == SearchDirection::Down) {
        for (qsizetype i = lo; i < hi; ++i) {
            if (!testBit(first, s[i]))
                continue;
            const qsizetype end = d->matchEnd(s, i, n);
            if (end >= 0 && end <= endLimit)
                return {i, end - i};
        }
    } else {
        for (qsizetype i = hi - 1; i >= lo; --i) {
            if (!testBit(first, s[i]))
                continue;
            const qsizetype end = d->matchEnd(s, i, n);
            if (end >= 0 && end <= endLimit)
                return {i, end - i};
        }
    }
    return {};
}

namespace {

// The text as its non-empty pieces with their offsets, and the seams: the boundaries between
// two pieces that fall inside a line, where a match or its context can reach across.
class PieceText
{
public:
    PieceText(const QStringList &pieces)
    {
        qsizetype at = 0;
        for (const QString &piece : pieces) {
            if (piece.isEmpty())
                continue;
            if (!m_pieces.isEmpty() && !isLineBreak(m_pieces.back().back().unicode()))
                m_seams.push_back(at);
            m_pieces.push_back(QStringView(piece));
            m_begins.push_back(at);
            at += piece.size();
        }
        m_total = at;
    }

    qsizetype size() const { return m_total; }
    qsizetype pieceCount() const { return m_pieces.size(); }
    QStringView piece(qsizetype i) const { return m_pieces.at(i); }
    qsizetype begin(qsizetype i) const { return m_begins[size_t(i)]; }
    qsizetype end(qsizetype i) const { return m_begins[size_t(i)] + m_pieces.at(i).size(); }
    const std::vector<qsizetype> &seams() const { return m_seams; }

    // The piece that holds position `at` (0 <= at < size()).
    qsizetype pieceAt(qsizetype at) const
    {
        return qsizetype(std::upper_bound(m_begins.begin(), m_begins.end(), at) - m_begins.begin()) - 1;
    }

    // A copy of the units in [from, to).
    QString copy(qsizetype from, qsizetype to) const
    {
        QString out;
        out.reserve(to - from);
        for (qsizetype i = pieceAt(from); i < pieceCount() && begin(i) < to; ++i) {
            const qsizetype a = std::max(from, begin(i)) - begin(i);
            const qsizetype b = std::min(to, end(i)) - begin(i);
            out.append(piece(i).sliced(a, b - a));
        }
        return out;
    }

private:
    QList<QStringView> m_pieces;
    std::vector<qsizetype> m_begins;
    std::vector<qsizetype> m_seams;
    qsizetype m_total = 0;
};

// A stretch of start positions [from, to) searched in one piece's own text (seam == false) or,
// near a seam, in a copy of the units around it.
struct Stretch
{
    qsizetype from;
    qsizetype to;
    bool seam;
};

constexpr qsizetype sliceUnits = 1 << 20;   // the most starts searched between looks at `cancel`

// The matches that start in [lo, hi) and end at or before endLimit: the first (Down) or last (Up).
SearchMatch searchRange(const PieceText &text, const SearchPattern &pattern, qsizetype lo, qsizetype hi,
                        qsizetype endLimit, SearchDirection direction, const std::atomic<bool> *cancel)
{
    if (lo >= hi)
        return {};
    // A start at s reads the units from s - 1 to s + maxMatchLength() + 1. Starts that close to
    // a seam are searched in a copy of the text around it; every other start only reads its
    // own piece (or stops at a line break before its end).
    const qsizetype reach = pattern.maxMatchLength() + 2;
    std::vector<Stretch> stretches;
    auto addDirect = [&](qsizetype from, qsizetype to) {
        // Split at piece boundaries, and into slices so that `cancel` is seen in time.
        while (from < to) {
            const qsizetype piece = text.pieceAt(from);
            const qsizetype stop = std::min({to, text.end(piece), from + sliceUnits});
            stretches.push_back({from, stop, false});
            from = stop;
        }
    };
    qsizetype at = lo;
    const auto &seams = text.seams();
    for (auto it = std::lower_bound(seams.begin(), seams.end(), lo); it != seams.end() && at < hi; ++it) {
        qsizetype zoneFrom = std::max(at, *it - reach);
        if (zoneFrom >= hi)
            break;
        addDirect(at, zoneFrom);
        // Neighbouring seams closer than `reach` make one zone.
        qsizetype zoneTo = *it + 1;
        while (it + 1 != seams.end() && *(it + 1) - reach <= zoneTo)
            zoneTo = *++it + 1;
        zoneTo = std::min(zoneTo, hi);
        for (qsizetype from = zoneFrom; from < zoneTo;) {
            const qsizetype to = std::min(zoneTo, from + 65536);
            stretches.push_back({from, to, true});
            from = to;
        }
        at = zoneTo;
    }
    addDirect(at, hi);

    const bool down = direction == SearchDirection::Down;
    const qsizetype count = qsizetype(stretches.size());
    for (qsizetype k = 0; k < count; ++k) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return {};
        const Stretch &s = stretches[size_t(down ? k : count - 1 - k)];
        SearchMatch m;
        qsizetype base;
        if (s.seam) {
            base = std::max<qsizetype>(0, s.from - 1);
            const QString window = text.copy(base, std::min(text.size(), s.to + reach));
            m = pattern.findIn(window, s.from - base, s.to - base, endLimit - base, direction);
        } else {
            const qsizetype piece = text.pieceAt(s.from);
            base = text.begin(piece);
            m = pattern.findIn(text.piece(piece), s.from - base, s.to - base, endLimit - base, direction);
        }
        if (m.found()) {
            m.start += base;
            return m;
        }
    }
    return {};
}

} // namespace

SearchMatch searchPieces(const QStringList &pieces, const SearchPattern &pattern, qsizetype from,
                         SearchDirection direction, bool wrap, const std::atomic<bool> *cancel)
{
    if (!pattern.isValid())
        return {};
    const PieceText text(pieces);
    const qsizetype total = text.size();
    from = std::clamp<qsizetype>(from, 0, total);
    SearchMatch m;
    if (direction == SearchDirection::Down) {
        m = searchRange(text, pattern, from, total, total, direction, cancel);
        if (!m.found() && wrap) {
            m = searchRange(text, pattern, 0, from, total, direction, cancel);
            m.wrapped = m.found();
        }
    } else {
        m = searchRange(text, pattern, 0, from, from, direction, cancel);
        // Matches ending after `from` start at most a match's length before it.
        if (!m.found() && wrap) {
            m = searchRange(text, pattern, std::max<qsizetype>(0, from - pattern.maxMatchLength()), total, total,
                            direction, cancel);
            m.wrapped = m.found();
        }
    }
    if (cancel && cancel->load())
        return {};
    return m;
}
