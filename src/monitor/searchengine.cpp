#include "monitor/searchengine.h"

#include <QMetaObject>

SearchEngine::SearchEngine(QObject *parent) : QObject(parent)
{
    // One search at a time: a cancelled search stops within a million units, and the next one
    // waits for that.
    m_pool.setMaxThreadCount(1);
}

SearchEngine::~SearchEngine()
{
    cancel();
    // The worker posts to this object; after this no worker refers to it, and a result posted
    // but not yet delivered goes with the object.
    m_pool.waitForDone();
}

void SearchEngine::setPosition(qsizetype start, qsizetype length)
{
    m_position = {qMax<qsizetype>(0, start), qMax<qsizetype>(0, length)};
}

void SearchEngine::textDropped(qsizetype length)
{
    if (length <= 0)
        return;
    if (m_position.start >= length)
        m_position.start -= length;
    else
        m_position = {0, 0};
    if (m_running)
        m_droppedMeanwhile += length;
}

int SearchEngine::find(const QStringList &snapshot, const QString &needle, SearchOptions options,
                       SearchDirection direction, bool wrap)
{
    cancel();
    const int id = ++m_lastId;
    const qsizetype from = direction == SearchDirection::Down ? m_position.end() : m_position.start;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_cancel = stop;
    m_running = id;
    m_droppedMeanwhile = 0;
    m_pool.start([this, stop, id, snapshot, needle, options, from, direction, wrap] {
        const SearchMatch match =
            searchPieces(snapshot, SearchPattern(needle, options), from, direction, wrap, stop.get());
        if (stop->load())
            return;
        QMetaObject::invokeMethod(this, [this, id, match] { deliver(id, match); }, Qt::QueuedConnection);
    });
    return id;
}

void SearchEngine::cancel()
{
    if (m_cancel)
        m_cancel->store(true);
    m_cancel.reset();
    m_running = 0;
}

void SearchEngine::deliver(int id, SearchMatch match)
{
    if (id != m_running)
        return;   // cancelled after the worker finished
    m_cancel.reset();
    m_running = 0;
    Outcome outcome = Outcome::NotFound;
    if (match.found()) {
        match.start -= m_droppedMeanwhile;
        if (match.start >= 0) {
            outcome = Outcome::Found;
            m_position = {match.start, match.length};
        } else {
            outcome = Outcome::Dropped;
            m_position = {0, 0};
            match = {};
        }
    }
    Q_EMIT finished(id, outcome, match);
}
