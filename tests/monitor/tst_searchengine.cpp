// The search engine: a search on a worker thread over a snapshot, its result on the caller's
// thread, its own position, cancellation and text dropped meanwhile.
#include "monitor/searchengine.h"
#include "testhelpers.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// What finished() brought, in order.
struct Result
{
    int id;
    SearchEngine::Outcome outcome;
    SearchMatch match;
    QThread *thread;
};

class Recorder
{
public:
    explicit Recorder(SearchEngine &engine)
    {
        QObject::connect(&engine, &SearchEngine::finished, &engine,
                         [this](int id, SearchEngine::Outcome outcome, SearchMatch match) {
                             results.append({id, outcome, match, QThread::currentThread()});
                         });
    }
    QList<Result> results;
};

// A text of several million units in pieces of 4096 that share one string, without the needle.
QStringList bigSnapshot()
{
    const QString piece = QString(4094, u'x') + u"\r\n"_s;
    return QStringList(2000, piece);
}

} // namespace

class tst_SearchEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void resultOnCallersThread();
    void goesOnFromLastMatch_data();
    void goesOnFromLastMatch();
    void newSearchCancelsOld();
    void cancel();
    void snapshotIsWhatIsSearched();
    void textDroppedMovesPosition();
    void textDroppedWhileSearching_data();
    void textDroppedWhileSearching();
    void destroyedWhileSearching();
};

void tst_SearchEngine::resultOnCallersThread()
{
    SearchEngine engine;
    Recorder rec(engine);
    const int id = engine.find({u"abc\r\n"_s, u"xyz\r\n"_s}, u"ｘｙｚ"_s, {}, SearchDirection::Down, true);
    QVERIFY(engine.isSearching());
    QVERIFY(rec.results.isEmpty());   // never from inside find()
    QTRY_COMPARE(rec.results.size(), 1);
    QCOMPARE(rec.results[0].id, id);
    QCOMPARE(rec.results[0].thread, QThread::currentThread());
    QCOMPARE(rec.results[0].outcome, SearchEngine::Outcome::Found);
    QCOMPARE(rec.results[0].match, (SearchMatch{5, 3}));
    QCOMPARE(engine.position(), (SearchMatch{5, 3}));
    QVERIFY(!engine.isSearching());
}

void tst_SearchEngine::goesOnFromLastMatch_data()
{
    QTest::addColumn<QStringList>("snapshot");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<QList<int>>("starts");   // one search after another; -1: not found
    QTest::addColumn<QList<bool>>("wrapped");

    const QStringList abc{u"abc ab"_s, u"c\r\nabc\r\n"_s};   // matches at 0, 4, 9
    QTest::newRow("down and round") << abc << u"ABC"_s << false << true << QList<int>{0, 4, 9, 0, 4}
                                    << QList<bool>{false, false, false, true, false};
    QTest::newRow("down to the end") << abc << u"abc"_s << false << false << QList<int>{0, 4, 9, -1, -1}
                                     << QList<bool>{false, false, false, false, false};
    QTest::newRow("up and round") << abc << u"abc"_s << true << true << QList<int>{9, 4, 0, 9}
                                  << QList<bool>{true, false, false, true};
    QTest::newRow("the only match again and again") << QStringList{u"..ｴﾗｰ.."_s} << u"エラー"_s << false << true
                                                    << QList<int>{2, 2, 2} << QList<bool>{false, true, true};
    QTest::newRow("nothing") << abc << u"abd"_s << false << true << QList<int>{-1, -1} << QList<bool>{false, false};
    QTest::newRow("an empty text to find") << abc << QString() << false << true << QList<int>{-1} << QList<bool>{false};
    QTest::newRow("a text to find with a line break") << abc << u"abc\r\nabc"_s << false << true << QList<int>{-1}
                                                      << QList<bool>{false};
}

void tst_SearchEngine::goesOnFromLastMatch()
{
    QFETCH(QStringList, snapshot);
    QFETCH(QString, needle);
    QFETCH(bool, up);
    QFETCH(bool, wrap);
    QFETCH(QList<int>, starts);
    QFETCH(QList<bool>, wrapped);

    SearchEngine engine;
    Recorder rec(engine);
    SearchMatch last{0, 0};
    for (qsizetype i = 0; i < starts.size(); ++i) {
        engine.find(snapshot, needle, {}, up ? SearchDirection::Up : SearchDirection::Down, wrap);
        QTRY_COMPARE(rec.results.size(), i + 1);
        const Result &r = rec.results.last();
        QCOMPARE(r.match.start, starts[i]);
        QCOMPARE(r.match.wrapped, wrapped[i]);
        QCOMPARE(r.outcome, starts[i] < 0 ? SearchEngine::Outcome::NotFound : SearchEngine::Outcome::Found);
        if (r.match.found())
            last = {r.match.start, r.match.length};
        QCOMPARE(engine.position(), last);   // a search that finds nothing leaves the position
    }
}

// A search started while another runs cancels it: only the second one's result comes.
void tst_SearchEngine::newSearchCancelsOld()
{
    SearchEngine engine;
    Recorder rec(engine);
    engine.find(bigSnapshot(), u"absent"_s, {}, SearchDirection::Down, true);
    const int second = engine.find({u"one two"_s}, u"two"_s, {}, SearchDirection::Down, false);
    QTRY_COMPARE(rec.results.size(), 1);
    // The worker runs one search at a time, in order: the first is over by now.
    QCoreApplication::processEvents();
    QCOMPARE(rec.results.size(), 1);
    QCOMPARE(rec.results[0].id, second);
    QCOMPARE(rec.results[0].match, (SearchMatch{4, 3}));
}

void tst_SearchEngine::cancel()
{
    SearchEngine engine;
    Recorder rec(engine);
    engine.setPosition(3, 1);
    engine.find(bigSnapshot(), u"x"_s, {}, SearchDirection::Down, true);
    engine.cancel();
    QVERIFY(!engine.isSearching());
    QCOMPARE(engine.position(), (SearchMatch{3, 1}));
    const int next = engine.find({u"abc"_s}, u"c"_s, {}, SearchDirection::Up, true);
    QTRY_COMPARE(rec.results.size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(rec.results.size(), 1);
    QCOMPARE(rec.results[0].id, next);
    QCOMPARE(rec.results[0].match, (SearchMatch{2, 1}));   // up from 3
}

// The snapshot is what is searched: text that arrives after the start, and changes to the
// caller's copy while the worker reads, do not reach the search.
void tst_SearchEngine::snapshotIsWhatIsSearched()
{
    SearchEngine engine;
    Recorder rec(engine);
    QStringList live = bigSnapshot();
    engine.find(live, u"new"_s, {}, SearchDirection::Down, false);
    for (QString &piece : live)
        piece.replace(0, 3, u"new"_s);
    live << u"new line\r\n"_s;
    QTRY_COMPARE(rec.results.size(), 1);
    QCOMPARE(rec.results[0].outcome, SearchEngine::Outcome::NotFound);

    engine.find(live, u"new"_s, {}, SearchDirection::Down, false);
    QTRY_COMPARE(rec.results.size(), 2);
    QCOMPARE(rec.results[1].match, (SearchMatch{0, 3}));
}

void tst_SearchEngine::textDroppedMovesPosition()
{
    SearchEngine engine;
    engine.setPosition(100, 3);
    engine.textDropped(40);
    QCOMPARE(engine.position(), (SearchMatch{60, 3}));
    engine.textDropped(60);
    QCOMPARE(engine.position(), (SearchMatch{0, 3}));
    engine.setPosition(10, 3);
    engine.textDropped(12);
    QCOMPARE(engine.position(), (SearchMatch{0, 0}));
}

void tst_SearchEngine::textDroppedWhileSearching_data()
{
    QTest::addColumn<int>("dropped");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("start");
    // The snapshot "line 1\r\nline 2 abc\r\nabc\r\n": the first abc is at 15.
    QTest::newRow("nothing dropped") << 0 << int(SearchEngine::Outcome::Found) << 15;
    QTest::newRow("the first line dropped") << 8 << int(SearchEngine::Outcome::Found) << 7;
    QTest::newRow("the line of the match dropped") << 20 << int(SearchEngine::Outcome::Dropped) << -1;
}

// Lines dropped between the start of a search and its result: the result is moved, or
// reported as dropped when it went with them.
void tst_SearchEngine::textDroppedWhileSearching()
{
    QFETCH(int, dropped);
    QFETCH(int, outcome);
    QFETCH(int, start);
    SearchEngine engine;
    Recorder rec(engine);
    engine.find({u"line 1\r\nline 2 abc\r\nabc\r\n"_s}, u"abc"_s, {}, SearchDirection::Down, false);
    engine.textDropped(dropped);   // before the result can have come: it comes through the event loop
    QTRY_COMPARE(rec.results.size(), 1);
    QCOMPARE(int(rec.results[0].outcome), outcome);
    QCOMPARE(rec.results[0].match.start, start);
    QCOMPARE(engine.position(), (start < 0 ? SearchMatch{0, 0} : SearchMatch{start, 3}));
}

void tst_SearchEngine::destroyedWhileSearching()
{
    bool delivered = false;
    {
        SearchEngine engine;
        QObject::connect(&engine, &SearchEngine::finished, [&delivered] { delivered = true; });
        engine.find(bigSnapshot(), u"absent"_s, {}, SearchDirection::Down, true);
    }
    QCoreApplication::processEvents();
    QVERIFY(!delivered);
}

QTEST_GUILESS_MAIN(tst_SearchEngine)
#include "tst_searchengine.moc"
