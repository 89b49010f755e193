#pragma once
// Opening, configuring and closing the serial link.

void p_Comm_Start_sub();
bool p_Comm_Set_sub();
void p_Comm_End_sub();
