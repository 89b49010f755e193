#pragma once
// The interactive terminal: the receive step and the send step of the main loop. They use
// the application's link (core/commlink.h) and write to its text sink, the monitor while it is
// loaded; no window is needed.

#include <QString>

// Translates received text for the monitor: LF dropped, CR becomes CR LF, SUB becomes
// "[EOF]" CR LF, everything else as it is.
QString p_RcvTranslate(const QString &received);

// Takes what waits in the port into Rcv_Data and appends it, translated, to the link's sink.
void p_RcvStep_sub();
// Sends every queued item of Snd_Data in order, each with its own terminator rule, echoing
// chat lines into the link's sink (the monitor gives its input box the focus again). The input box's text
// is left alone: Enter emptied it when it queued the line.
void p_SndStep_sub();
// The terminator rule: LF added when the first CR is the last character and Snd_Term is 0.
QString p_SndTerminate(const QString &text, int sndTerm);
