#pragma once
// Application information: what the program's version information holds, and its folder.
//
//   App::folder()         the per-user data folder (~/.local/share/Pel-Kora on Linux), created
//                         when missing; def.pkf, rv0f.tmp, 新規.txt and ports/ live there.
//   App::path(name)       `name` joined to the folder with the platform's separator.
//   App::Title            "Pel-Kora"
//   App::Major, Minor     version numbers 1 and 0
//   App::CompanyName, App::LegalCopyright   shown on the title screen

#include <QString>

namespace App {

extern const QString Title;
constexpr int Major = PELKORA_VERSION_MAJOR;
constexpr int Minor = PELKORA_VERSION_MINOR;
QString CompanyName();
QString LegalCopyright();

QString folder();
QString path(const QString &name);

} // namespace App
