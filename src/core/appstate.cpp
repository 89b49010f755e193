#include "core/appstate.h"

AppState m_Main1;

void p_EndP_sub()
{
    m_Main1.flg_Quit = 1;
}

void dropOpenLinkRequests(AppState &state)
{
    for (int16_t AppState::*request : OpenLinkRequests)
        state.*request = 0;
}
