#include "benchtext.h"

#include "platform/cp932codec.h"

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
            const QByteArray &p = pieces[piece++ % 7];
            const int n = int(Cp932::characterCount(Cp932::decode(p)));
            if (chars + n > 80)
                break;
            line += p;
            chars += n;
        }
        while (chars++ < 80)
            line += '.';
        out += line + "\r\n";
    }
    return out;
}
