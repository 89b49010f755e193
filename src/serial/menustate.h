#pragma once
// Menus, input box and focus from the link, mode and transfer state; the three status panels.

#include <QString>

void p_MenuSet_sub();
void p_StatusSet_sub(const QString &message);

// A note in panel 1 that outlasts the refreshes that end the command leaving it, for what the
// operator must see once the command has returned (a file receive that failed, line settings
// the device did not take). holdStatusNote shows it at once; until it is dropped,
// p_StatusSet_sub with an empty message refreshes panels 2 and 3 and leaves the note in
// panel 1. A message replaces the note for good; the main loop drops it when it starts the
// next command, and so do the mode switches.
void holdStatusNote(const QString &note);
void dropStatusNote();

// The Mode menu's handlers: direct-send and chat mode.
void mnu_SndALetter_Click();
void mnu_SndAWord_Click();
