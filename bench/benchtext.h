#pragma once
// The text the benchmarks stream, open and search, and what the benchmarks share.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// At least `bytes` bytes of CP932 text in lines of 80 characters (ASCII, half-width katakana,
// hiragana and kanji), each ended by CR LF.
QByteArray makeText(qsizetype bytes);

// The system's load average (1, 5 and 15 minutes), "?" where it cannot be read.
QString loadAverage();

// "min / median / max" of the figures, with `decimals` places.
QString minMedianMax(std::vector<double> figures, int decimals = 0);

// The value of `--name N` among the arguments, at least 1; `fallback` when it is not given.
int intOption(const QStringList &arguments, const QString &name, int fallback);
