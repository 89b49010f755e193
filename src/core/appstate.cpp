/*
 * Defines the one shared state record, the EOF mark, the quit step and the open-link request
 * reset.
 */
#include "core/appstate.h"

using namespace Qt::StringLiterals;

AppState m_Main1;

const QString EOF_Mark = u"[EOF]"_s;

void p_EndP_sub()
{
    m_Main1.flg_Quit = 1;
}

void dropOpenLinkRequests(AppState &state)
{
    for (int16_t AppState::*request : OpenLinkRequests)
        state.*request = 0;
}
