#pragma once
// Font and colours of the monitor.

// Monitor font from Font_Name, Font_Size, Font_Bold, Font_Italic.
void p_FontApply_sub();
// Monitor and input-box colours from Gmn_Color.
void p_ColorApply_sub();
// The font choice (Font menu).
void p_SetFont_sub();
// The display settings dialog, modal.
void p_ShowGmnSt_sub();
