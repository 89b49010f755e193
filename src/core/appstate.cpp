#include "core/appstate.h"

AppState m_Main1;

void p_SettingDefaults_sub()
{
    const AppState defaults;
    m_Main1.Comm_Port = defaults.Comm_Port;
    m_Main1.Comm_Setting = defaults.Comm_Setting;
    m_Main1.Comm_HndShake = defaults.Comm_HndShake;
    m_Main1.SndSel_MaxLen = defaults.SndSel_MaxLen;
    m_Main1.Font_Name = defaults.Font_Name;
    m_Main1.Font_Size = defaults.Font_Size;
    m_Main1.Font_Bold = defaults.Font_Bold;
    m_Main1.Font_Italic = defaults.Font_Italic;
    m_Main1.Gmn_Color = defaults.Gmn_Color;
    m_Main1.Snd_Term = defaults.Snd_Term;
    m_Main1.Rcv_Term = defaults.Rcv_Term;
}

void p_EndP_sub()
{
    m_Main1.flg_Quit = 1;
}

void dropOpenLinkRequests(AppState &state)
{
    for (int16_t AppState::*request : OpenLinkRequests)
        state.*request = 0;
}
