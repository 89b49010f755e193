#pragma once
// The communication settings dialog f_Stng1, shown modally.
void p_ShowStng1_sub();
