#include "platform/appinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace App {

QString CompanyName()
{
    return QStringLiteral("Pel-Kora Project");
}

QString LegalCopyright()
{
    return QString::fromUtf8("Copyright (C) 2026 Pel-Kora Project.\n"
                             "本ソフトウェアは無保証で提供されます。");
}

QString folder()
{
    // The folder name follows the application name; set it here so the library behaves the
    // same whether or not main() has named the application yet.
    if (QCoreApplication::applicationName() != Title)
        QCoreApplication::setApplicationName(Title);
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(dir);
    return QDir::toNativeSeparators(dir);
}

QString path(const QString &name)
{
    return folder() + QDir::separator() + name;
}

} // namespace App
