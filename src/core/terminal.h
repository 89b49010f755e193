#pragma once
// The rules of the interactive terminal: how received text is shown in the monitor and how a
// line to send is ended. Pure functions of their arguments; the receive and send steps that
// apply them are the link's (core/commlink.h).

#include <QString>

// Translates received text for the monitor: LF dropped, CR becomes CR LF, SUB becomes
// "[EOF]" CR LF, everything else as it is.
QString p_RcvTranslate(const QString &received);

// The terminator rule: LF added when the first CR is the last character and Snd_Term is 0.
QString p_SndTerminate(const QString &text, int sndTerm);
