#pragma once
// Start-up, the main loop and shutdown. Every command of the program starts from here.

#include <QString>

// The whole run: title screen, state, settings, main window, loop, shutdown. Returns the exit
// code when the loop has ended. `settingsFile` is the settings file named on the command line
// (an absolute path), empty for none.
int p_Main(const QString &settingsFile = QString());

// Start-up up to the shown main window (title wait included); exposed for tests.
// The settings come from `settingsFile` when one is named and it reads as a settings file; it
// is then the current one (Stng_FileName). When it cannot be read, a message box and standard
// error say which file and why, and start-up goes on as without it: def.pkf in the
// application folder, written with the defaults when it cannot be read either. The named
// file is never written by start-up.
void p_Startup_sub(const QString &settingsFile = QString());
// Sets the start-up values of every non-settings field.
void p_StateInit_sub();
// One pass of the main loop; returns false when flg_Quit ends the loop. `idle` says whether the
// previous pass found nothing to do, in which case the yield sleeps until the next event.
bool p_MainLoopPass(bool &idle);
// Unloads the main window.
void p_Shutdown_sub();
