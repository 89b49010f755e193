#pragma once
// What `pel-kora --list-ports` prints: one line per COM number the program knows (a link in
// the application folder's ports/ or a serial device the system lists), what the number
// opens and whether a device answers there. Needs no display and no open port.

#include <QString>

namespace Serial {

QString portListText();

} // namespace Serial
