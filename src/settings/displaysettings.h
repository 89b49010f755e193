#pragma once
// Font and colours of the monitor.

// Monitor font from Font_Name, Font_Size, Font_Bold, Font_Italic.
void p_FontApply_sub();
// Monitor and input-box colours from Gmn_Color.
void p_ColorApply_sub();
// The font choice (Font menu): the shared font dialog starts from the monitor's current font;
// the choice (size rounded half to even) goes into the state, is applied, and the current
// settings file is rewritten. A cancel changes nothing; another failure shows "ｴﾗｰ ：".
void p_SetFont_sub();
