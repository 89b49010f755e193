#include "platform/appinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace App {

const QString Title = u"Pel-Kora"_s;

QString CompanyName()
{
    return u"Pel-Kora Project"_s;
}

QString LegalCopyright()
{
    return u"Copyright (C) 2026 Pel-Kora Project.\n"
                             u"本ソフトウェアは無保証で提供されます。"_s;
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
