#pragma once
// The 14-line settings file (*.pkf) named by Stng_FileName.

#include <QString>
#include <QtGlobal>

// The longest line a settings file may have, in bytes. A longer line means the file is not a
// settings file (a device, a log, a damaged file): the load stops there and fails, so it never
// holds more than this and never takes a runaway line as a value.
inline constexpr qsizetype SettingsLineMaxBytes = 4096;

// Reads the file into the settings fields; true when all 14 lines were read and converted.
// No message on failure; what was stored before the failing line stays stored. Only a
// regular file is read: anything else fails at once, as does a line that is too long.
// With `failure` given, a failed load puts there a Japanese description that names the file
// and says why it is not a settings file (the system's reason, a line that is too long, a
// line missing, a number line that is not a number), for a message to the operator.
bool p_SettingFileLoad_sub(QString *failure = nullptr);
// Writes the settings fields to the file, replacing it only once the new contents are
// written; a failure is shown in the "p_SettingFileSave_sub" message box.
void p_SettingFileSave_sub();
