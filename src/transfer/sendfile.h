#pragma once
// The long commands that move text over the line. Each runs inside the main loop's call until
// it has ended, yielding meanwhile; F2 or the monitor's close box sets flg_Abort to stop it.
//
//   p_SndFile_sub()           asks for a file and sends it (p_SndFileExec_sub); a FIFO, device
//                             or folder is refused as a file that does not exist.
//   p_SndFileExec_sub(path)   sends `path` in blocks of 512 CP932 characters, one block in the
//                             transmit buffer at a time, then SUB; the file is read as it goes.
//                             The status line shows the progress meanwhile. Returns 1 after
//                             completion or abort, 0 after a failure (reported in the monitor).
//   p_RevFile_sub()           receives a file until SUB and saves it.
//   s_SndSelText_sub()        sends the monitor's selection one character per empty transmit
//                             buffer, at most SndSel_MaxLen characters.

#include <QString>
#include <cstdint>

void p_SndFile_sub();
int16_t p_SndFileExec_sub(const QString &path);
void p_RevFile_sub();
void s_SndSelText_sub();
