#pragma once
// The 14-line settings file (*.pkf) named by Stng_FileName.

#include <QtGlobal>

// The longest line a settings file may have, in bytes. A longer line means the file is not a
// settings file (a device, a log, a damaged file): the load stops there and fails, so it never
// holds more than this and never takes a runaway line as a value.
inline constexpr qsizetype SettingsLineMaxBytes = 4096;

// Reads the file into the settings fields; true when all 14 lines were read and converted.
// No message on failure; what was stored before the failing line stays stored. Only a
// regular file is read: anything else fails at once, as does a line that is too long.
bool p_SettingFileLoad_sub();
// Writes the settings fields to the file, replacing it only once the new contents are
// written; a failure is shown in the "p_SettingFileSave_sub" message box.
void p_SettingFileSave_sub();
