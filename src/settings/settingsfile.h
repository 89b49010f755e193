#pragma once
// The 14-line settings file (*.pkf) named by Stng_FileName.

// Reads the file into the settings fields; true when all 14 lines were read and converted.
// No message on failure; what was stored before the failing line stays stored.
bool p_SettingFileLoad_sub();
// Writes the settings fields to the file, replacing it only once the new contents are
// written; a failure is shown in the "p_SettingFileSave_sub" message box.
void p_SettingFileSave_sub();
