#pragma once
// File send, a long command: it runs inside the main loop's call until it has ended, yielding
// meanwhile; F2 or the monitor's close box sets flg_Abort to stop it.
//
//   p_SndFile_sub()           asks for a file and sends it (p_SndFileExec_sub); a FIFO, device
//                             or folder is refused as a file that does not exist.
//   p_SndFileExec_sub(path)   sends `path` in blocks of 512 CP932 characters, one block in the
//                             transmit buffer at a time, then SUB; the file is read as it goes.
//                             The status line shows the progress meanwhile. Returns 1 after
//                             completion or abort, 0 after a failure (reported in the monitor).

#include <QString>
#include <cstdint>

void p_SndFile_sub();
int16_t p_SndFileExec_sub(const QString &path);
