#pragma once
// Searching the monitor's text without holding up the window.
//
// The caller hands over a snapshot of the text (a list of immutable pieces in order; their
// concatenation is the text, see searchPieces in searchrules.h) and the text to find with its
// options; the search (the text to find's compilation included, whose first use of a set of
// options builds that set's tables) runs on a worker thread of its own and its result comes
// back on the caller's thread, through finished(), queued. The snapshot is implicitly shared:
// text that arrives or is dropped while the search runs does not change what it searches.
//
//   find(snapshot, needle, options, direction, wrap)
//                  starts a search from position() (down from its end, up from its start; see
//                  SearchPattern::find) and returns its number. The snapshot is taken just
//                  before, with no text dropped in between. A search still running is cancelled
//                  first: its result never arrives. finished() comes once for every search not
//                  cancelled, never from inside find(). A text to find that can find nothing
//                  (empty, a line break in it) gives NotFound.
//   position()     where the next search goes on from: the last match found, or what
//                  setPosition() gave (0 at first). Not the caret, so a search goes on from its
//                  last match however the operator moves the caret or however the text grows.
//   textDropped(n) the text lost its first n units (the monitor at its limit drops its oldest
//                  lines): the position, and the result of a search running meanwhile, move
//                  left by n. A position in the dropped text goes to the start; a match found
//                  in it is reported as Dropped.
//   cancel()       forgets the running search. A new text (cleared, a document opened) wants
//                  cancel() and setPosition(0).
//
// Positions are in the units of the snapshot (for the monitor, its CR LF positions). Nothing
// runs while no search does (the worker thread ends after a while without work). The
// destructor cancels the running search and waits the fraction of a millisecond the worker
// takes to notice.

#include "monitor/searchrules.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <memory>

class SearchEngine : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Found,      // match is where the text is; position() is now that match
        NotFound,   // no match (a search with wrap: none in the whole text); position() unchanged
        Dropped,    // the match was in text dropped while the search ran; position() is 0
    };
    Q_ENUM(Outcome)

    explicit SearchEngine(QObject *parent = nullptr);
    ~SearchEngine() override;

    SearchMatch position() const { return m_position; }
    void setPosition(qsizetype start, qsizetype length = 0);
    void textDropped(qsizetype length);

    int find(const QStringList &snapshot, const QString &needle, SearchOptions options, SearchDirection direction,
             bool wrap);
    void cancel();
    bool isSearching() const { return m_running != 0; }

Q_SIGNALS:
    // On the engine's thread. `match` is in the text as it is now (after any drop); not found
    // unless outcome is Found, its `wrapped` telling whether the search went round the text.
    void finished(int id, SearchEngine::Outcome outcome, SearchMatch match);

private:
    void deliver(int id, SearchMatch match);

    QThreadPool m_pool;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    SearchMatch m_position{0, 0};
    qsizetype m_droppedMeanwhile = 0;
    int m_lastId = 0;
    int m_running = 0;
};
