#pragma once
// The text the benchmarks stream, open and search.

#include <QByteArray>

// At least `bytes` bytes of CP932 text in lines of 80 characters (ASCII, half-width katakana,
// hiragana and kanji), each ended by CR LF.
QByteArray makeText(qsizetype bytes);
