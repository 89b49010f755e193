/*
 * Builds the CP932 text the benchmarks feed, and the helpers they share for reporting the load
 * average, summarising figures and reading integer options.
 */
#include "benchtext.h"

#include "platform/cp932codec.h"

#include <QFile>

#include <algorithm>

using namespace Qt::StringLiterals;

QByteArray makeText(qsizetype bytes)
{
    const QByteArray pieces[] = {"Pel-Kora ", "\x93\xfa\x96\x7b\x8c\xea", "\xb6\xc5", "0123456789",
                                 "\x82\xa0\x82\xa2", "ABCDEFGHIJ", "\x92\xca\x90\x4d"};
    QByteArray line, out;
    out.reserve(bytes + 100);
    int piece = 0;
    while (out.size() < bytes) {
        line.clear();
        int chars = 0;
        while (chars < 80) {
            // Pieces are taken in turn; one that would pass 80 characters ends the line and is
            // skipped, so the next line starts with the piece after it.
            const QByteArray &p = pieces[piece++ % 7];
            const int n = int(Cp932::characterCount(Cp932::decode(p)));
            if (chars + n > 80)
                break;
            line += p;
            chars += n;
        }
        // Dots pad each line to exactly 80 characters.
        while (chars++ < 80)
            line += '.';
        out += line + "\r\n";
    }
    return out;
}

QString loadAverage()
{
    QFile f(u"/proc/loadavg"_s);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' ')) : u"?"_s;
}

QString minMedianMax(std::vector<double> figures, int decimals)
{
    if (figures.empty())
        return u"-"_s;
    std::sort(figures.begin(), figures.end());
    return u"%1 / %2 / %3"_s
        .arg(figures.front(), 0, 'f', decimals)
        .arg(figures[figures.size() / 2], 0, 'f', decimals)
        .arg(figures.back(), 0, 'f', decimals);
}

int intOption(const QStringList &arguments, const QString &name, int fallback)
{
    const qsizetype i = arguments.indexOf(name);
    // The option must follow the program name. A non-numeric or non-positive value becomes 1.
    return i > 0 && i + 1 < arguments.size() ? std::max(1, arguments.at(i + 1).toInt()) : fallback;
}
