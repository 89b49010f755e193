#pragma once
// Document commands on the monitor text.

void p_OpenNewF_sub();
void p_OpenF_sub();
void p_SaveF_sub();
void p_SaveNewF_sub();
void p_SaveSelText_sub();
