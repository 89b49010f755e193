#pragma once
// Opening, configuring and closing the serial link, with the monitor and the menus: the port
// itself is the application's link (core/commlink.h).

void p_Comm_Start_sub();
bool p_Comm_Set_sub();
void p_Comm_End_sub();
