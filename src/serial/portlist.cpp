#include "serial/portlist.h"

#include "platform/appinfo.h"

#include <QDir>
#include <QFileInfo>

namespace Serial {

QString portListText()
{
    QString out;
    const QDir ports(App::path(QStringLiteral("ports")));
    const QFileInfoList links = ports.entryInfoList(QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo &link : links) {
        const QString target = link.isSymLink() ? link.symLinkTarget() : link.absoluteFilePath();
        out += link.fileName() + QStringLiteral(": ") + target
            + (QFileInfo::exists(target) ? QString() : QStringLiteral(" (not present)"))
            + QLatin1Char('\n');
    }
    return out;
}

} // namespace Serial
