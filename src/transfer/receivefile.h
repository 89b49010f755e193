#pragma once
// File receive, a long command: it runs inside the main loop's call until it has ended,
// yielding meanwhile; F2, the monitor's close box or "閉じる(&C)" sets flg_Abort to stop it.
//
//   p_RevFile_sub()   receives a file until SUB and saves it: the text goes into the temporary
//                     receive file line by line as it arrives, then the operator names the file
//                     it is copied to.

void p_RevFile_sub();
