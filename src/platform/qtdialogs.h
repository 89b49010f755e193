#pragma once
// The Qt dialogs behind the dialog seam (platform/dialogs.h): message boxes, the file, font
// and colour dialogs, each modal and centred on the dialog parent.

class QWidget;

namespace Platform {

// Qt's own texts (the file, font and colour dialogs, standard buttons, the edit boxes' context
// menus) in Japanese, from Qt's translations (Debian: qt6-translations-l10n), whatever the
// system's locale: the program speaks Japanese everywhere. Start-up calls it once the
// application object exists. Without the translation it returns false and Qt's English texts
// stay; every dialog works the same.
bool installQtTranslations();

// Makes the Qt dialogs the default dialog host. Start-up calls it before anything may show a
// message; until then (and in programs without windows) the seam's fallback host answers.
void installQtDialogHost();

// The window that dialogs are centred on (the main window once it exists).
void setDialogParent(QWidget *parent);
QWidget *dialogParent();

} // namespace Platform
