#pragma once
// The whole program minus its start-up wait, for tests that drive it as an operator would: a
// private application folder, the state at its start-up values with default settings, the
// main window shown, scripted dialogs, and a pseudo-terminal linked as COM1 that the test
// plays the device on. The main loop runs pass by pass under the test's control.

#include "core/commlink.h"
#include "ptydevice.h"
#include "scripteddialogs.h"

#include <QTemporaryDir>
#include <functional>

class AppFixture
{
public:
    AppFixture();
    ~AppFixture();
    AppFixture(const AppFixture &) = delete;
    AppFixture &operator=(const AppFixture &) = delete;

    CommLink link;   // the application's link, made before the main window, gone after it
    ScriptedDialogs dialogs;
    PtyDevice device;

    // Runs `n` passes of the main loop (never sleeping in the yield).
    void pass(int n = 1);
    // Runs passes until `done` holds or `timeoutMs` has passed; returns whether it held.
    bool runUntil(const std::function<bool()> &done, int timeoutMs = 5000);

    // Asks for the link as the "開始(&O)" item does and runs the loop until it is open.
    bool openLink();
    // Asks for the close as "閉じる(&C)" does and runs the loop until it is closed.
    bool closeLink();

    QString folder() const;

private:
    QTemporaryDir m_home;
};
