#pragma once
// The long commands that move text over the line.

void p_SndFile_sub();
void p_RevFile_sub();
void s_SndSelText_sub();
