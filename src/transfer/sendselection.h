#pragma once
// Send selection, a long command: it runs inside the main loop's call until it has ended,
// yielding meanwhile; F2 or the monitor's close box sets flg_Abort to stop it.
//
//   s_SndSelText_sub()   sends the monitor's selection one character per empty transmit
//                        buffer, at most SndSel_MaxLen characters.

void s_SndSelText_sub();
