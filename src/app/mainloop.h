#pragma once
// Start-up, the main loop and shutdown. Every command of the program starts from here.

#include "core/appstate.h"

#include <QString>

#include <span>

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

// The command the main loop runs for one row of a request table, and a table with the commands
// of its rows, row for row. The program's is the request table of core/appstate.h with the
// main loop's commands; tests make tables of their own.
struct RequestService
{
    int16_t AppState::*flag;
    void (*command)();
};

struct RequestTable
{
    std::span<const Request> rows;
    std::span<const RequestService> services;
};

// Services the rows of `link` once, in the table's order, as the main loop does in that link
// state (a transfer's rows marked duringTransfer are serviced from its yields); true when a
// request ran or was refused. Exposed for tests.
bool serviceRequests(const RequestTable &table, Request::Link link);
