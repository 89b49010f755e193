/*
 * Sets up the whole application for a UI test and tears it down: a private data folder, a fresh
 * state with default settings, a shown main window and a linked device. Tests move it forward by
 * running main-loop passes. openLink and closeLink raise the matching request and run passes until
 * the link flag changes.
 */
#include "appfixture.h"

#include "app/mainloop.h"
#include "core/appstate.h"
#include "platform/appinfo.h"
#include "windows/mainwindow.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;

AppFixture::AppFixture()
{
    qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
    p_StateInit_sub();
    p_SettingDefaults_sub();
    m_Main1.Stng_FileName = App::path(u"def.pkf"_s);
    m_Main1.Snd_LineBuf.clear();
    m_Main1.Rcv_Data.clear();
    new MainWindow;
    f_Main1->show();
    device.linkAs(1);
}

AppFixture::~AppFixture()
{
    if (m_Main1.flg_CommOpen == 1) {
        // Pending transfers are dropped, so the passes that close the link do not start them.
        m_Main1.req_SndFile = m_Main1.req_RevFile = m_Main1.req_SndSelText = 0;
        closeLink();
    }
    delete f_Main1;
    p_StateInit_sub();
}

void AppFixture::pass(int n)
{
    for (int i = 0; i < n; ++i) {
        bool idle = false;
        p_MainLoopPass(idle);
    }
}

bool AppFixture::runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        pass();
    }
    return true;
}

bool AppFixture::openLink()
{
    m_Main1.req_CommStart = 1;
    pass();
    return m_Main1.flg_CommOpen == 1;
}

bool AppFixture::closeLink()
{
    m_Main1.req_CommEnd = 1;
    return runUntil([] { return m_Main1.flg_CommOpen == 0; });
}

QString AppFixture::folder() const
{
    return App::folder();
}
