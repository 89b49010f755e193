#pragma once
// The line end of what the operator sends interactively: a chat line and the Enter key in
// direct-send mode. Qt Core only; the file send's rule is sndLineText in transfer/sendrules.h.
//
// Three line ends, and where each is stored in a settings file:
//
//   SendLineEnd::CrLf   Snd_Term 0.
//   SendLineEnd::Cr     Snd_Term any other value (terminatorIsCr).
//   SendLineEnd::Lf     Snd_Term 1 and the extra line tx_line_end=lf. A file that holds CR LF
//                       or CR is therefore written exactly as before, and a program that does
//                       not know the extra line reads an LF file as CR.
//
//   sendLineEnd(sndTerm, txLineEndLf)
//                       the line end of the two stored values. tx_line_end=lf only refines a CR
//                       terminator: with Snd_Term 0 the line end is CR LF whatever the extra
//                       line says, so the specified line keeps the meaning it has everywhere.
//   sndTerminate(text, end)
//                       what goes out on the line for one queued send item (a chat line, a
//                       key, the line held by the input method; each ends in CR when it is a
//                       line). Only a text whose first CR is its last character has a line end:
//                         CrLf  that CR followed by LF,
//                         Cr    that CR,
//                         Lf    LF in place of that CR.
//                       Every other text (a single key, text without CR, text with a CR before
//                       its end) goes out unchanged in all three modes, CRs included: the
//                       operator put them there. CrLf and Cr give exactly p_SndTerminate's
//                       results for Snd_Term 0 and 1.
//   chatEchoText(text, end)
//                       what the monitor shows for a chat line whose queued text is `text`
//                       (the line followed by CR). The monitor's line breaks are CR LF, so
//                       the echo always ends with a line break: CrLf echoes what was sent
//                       (sndTerminate), Cr and Lf echo the queued text followed by LF. CrLf
//                       and Cr are the echoes the send step gives today, byte for byte.
//
// All three work on characters; a CP932 double-byte character is one character and is never
// split or changed (no trail byte is a CR or an LF).

#include <QString>

enum class SendLineEnd { CrLf, Cr, Lf };

SendLineEnd sendLineEnd(int sndTerm, bool txLineEndLf);

QString sndTerminate(const QString &text, SendLineEnd end);
QString chatEchoText(const QString &text, SendLineEnd end);
