#pragma once
// Menus, input box and focus from the link, mode and transfer state; the three status panels.

#include <QString>

void p_MenuSet_sub();
void p_StatusSet_sub(const QString &message);

// The Mode menu's handlers: direct-send and chat mode.
void mnu_SndALetter_Click();
void mnu_SndAWord_Click();
