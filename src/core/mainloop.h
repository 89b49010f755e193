#pragma once
// Start-up, the main loop and shutdown. Every command of the program starts from here.

// The whole run: title screen, state, settings, main window, loop, shutdown. Returns the exit
// code when the loop has ended.
int p_Main();

// Start-up up to the shown main window (title wait included); exposed for tests.
void p_Startup_sub();
// Sets the start-up values of every non-settings field.
void p_StateInit_sub();
// One pass of the main loop; returns false when flg_Quit ends the loop. `idle` says whether the
// previous pass found nothing to do, in which case the yield sleeps until the next event.
bool p_MainLoopPass(bool &idle);
// Unloads the main window.
void p_Shutdown_sub();

// The edit commands, on the control that has the input focus.
void p_SelAll_sub();
void p_EdCut_sub();
void p_EdCopy_sub();
void p_EdPaste_sub();
void p_EdClear_sub();
