#pragma once
// Document commands on the monitor text (Text1 of the monitor window), run by the main loop
// while the link is open. Each does nothing when there is no monitor.
//
//   p_OpenNewF_sub     empties the monitor; the document is "新規.txt" in the application folder.
//   p_OpenF_sub        asks for a file ("ﾌｧｲﾙを開く") and appends its lines to the end of the
//                      monitor text, each followed by CR LF, yielding as it goes. Anything but a
//                      regular file is refused before a byte is read; so is a file whose text is
//                      longer than the monitor's MaxLength() (the message states the limit).
//                      Whenever the open fails, refused or part-way, the document name is put
//                      back to what it was, so a later save never writes over the file that
//                      could not be read; the lines read so far stay in the monitor.
//   p_SaveF_sub        writes the monitor text over the document file when it exists, else asks
//                      for save as (req_SaveNewF) with the document name proposed.
//   p_SaveNewF_sub     asks for a name ("名前を付けて保存"), asks before replacing a file, writes
//                      the monitor text, and makes that name the document's.
//   p_SaveSelText_sub  asks for a name ("選択された内容を保存", "新規.txt" proposed), asks before
//                      replacing a file, and writes the selection followed by CR LF.
//
// Every save goes through a temporary file in the target's folder, so a failed save leaves the
// old file whole. Failures are shown as "ｴﾗｰ ：" and the description, titled with the command's
// dialog title ("上書き保存" for the plain save); a cancelled dialog or question ends silently.

void p_OpenNewF_sub();
void p_OpenF_sub();
void p_SaveF_sub();
void p_SaveNewF_sub();
void p_SaveSelText_sub();
