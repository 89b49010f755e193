// Search benchmark: the monitor's search over a text as large as the monitor holds
// (50,000,000 units of CP932 text in lines of 80 characters, CR LF ends), without a window.
//
//   pel-kora-searchbench [--runs N]
//
// Each case runs N times (5 unless given) and reports min/median/max: the text in pieces of
// 4096 units cut anywhere in a line (as a document's blocks hand it over) and as one string.
// Then one search through the engine on its worker, with the longest time the caller's event
// loop waited meanwhile.

#include "benchtext.h"
#include "monitor/searchengine.h"
#include "monitor/searchrules.h"
#include "platform/cp932codec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

constexpr qsizetype textUnits = 50'000'000;

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// min / median / max of `runs` timings of `f` in ms, wall clock and the thread's CPU time
// (which a busy machine inflates less).
QString timings(int runs, const std::function<void()> &f)
{
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const double c = cpuMs();
        f();
        cpu.push_back(cpuMs() - c);
        wall.push_back(t.nsecsElapsed() / 1e6);
    }
    return minMedianMax(wall) + u" ms (CPU "_s + minMedianMax(cpu) + u" ms)"_s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = intOption(args, u"--runs"_s, 5);

    // The monitor at its limit: whole lines up to 50,000,000 units, the last of them with the
    // text the cases find near the end.
    const QString last = u"STATUS=READY 通信エラー 0x1F\r\n"_s;
    QString text = Cp932::decode(makeText(textUnits + textUnits / 3));   // kanji take two bytes
    text.truncate(text.lastIndexOf(u"\r\n"_s, textUnits - last.size() - 2) + 2);
    text += last;
    QStringList pieces;
    for (qsizetype at = 0; at < text.size(); at += 4096)
        pieces << text.mid(at, 4096);
    const QStringList whole{text};
    std::printf("search in %lld units (%lld lines of 80 characters), load average %s\n", (long long)text.size(),
                (long long)text.count(u'\n'), qPrintable(loadAverage()));

    // The key tables are built on first use of each set of options.
    for (const SearchOptions options : {SearchOptions{false, false}, SearchOptions{true, true}}) {
        QElapsedTimer t;
        t.start();
        const SearchPattern first(u"x"_s, options);
        std::printf("first pattern with case %s, width %s (builds the key table): %.1f ms\n",
                    options.matchCase ? "on" : "off", options.matchWidth ? "on" : "off", t.nsecsElapsed() / 1e6);
    }

    struct Case
    {
        const char *what;
        QString needle;
        SearchOptions options;
    };
    const Case cases[] = {
        {"(a) absent needle TIMEOUT, case and width off", u"TIMEOUT"_s, {}},
        {"(a) absent needle TIMEOUT, case and width on", u"TIMEOUT"_s, {true, true}},
        {"(b) ASCII needle status=ready in the last line, case and width off", u"status=ready"_s, {}},
        {"(c) half-width ｴﾗｰ finding full-width エラー in the last line", u"ｴﾗｰ"_s, {}},
        {"(d) absent kana needle ｶﾅｶﾞ (ｶﾅ in every line), case and width off", u"ｶﾅｶﾞ"_s, {}},
    };
    for (const Case &c : cases) {
        const SearchPattern pattern(c.needle, c.options);
        SearchMatch found;
        const QString inPieces = timings(runs, [&] { found = searchPieces(pieces, pattern, 0, SearchDirection::Down, true); });
        const QString inOne = timings(runs, [&] { searchPieces(whole, pattern, 0, SearchDirection::Down, true); });
        std::printf("%s: %s in 4096-unit pieces, %s as one string (min / median / max of %d); %s\n", c.what,
                    qPrintable(inPieces), qPrintable(inOne), runs,
                    found.found() ? qPrintable(u"found at %1"_s.arg(found.start)) : "not found");
    }

    // Through the engine: the result comes back through the event loop, which keeps running.
    SearchEngine engine;
    std::vector<double> ms;
    qint64 longestWait = 0;
    for (int i = 0; i < runs; ++i) {
        bool done = false;
        QObject::connect(&engine, &SearchEngine::finished, &app, [&done] { done = true; }, Qt::SingleShotConnection);
        QElapsedTimer tick;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            longestWait = std::max(longestWait, tick.elapsed() - 5);
            tick.start();
        });
        QElapsedTimer t;
        t.start();
        tick.start();
        timer.start();
        engine.setPosition(0);
        engine.find(pieces, u"TIMEOUT"_s, {}, SearchDirection::Down, true);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("engine, absent needle, result on the caller's thread: %s ms; "
                "the caller's 5 ms timer came at most %lld ms late\n",
                qPrintable(minMedianMax(ms)), (long long)longestWait);
    std::printf("load average at the end %s\n", qPrintable(loadAverage()));
    return 0;
}
