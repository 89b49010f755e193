#include "windows/logo.h"

#include <QString>

using namespace Qt::StringLiterals;

// The resources live in the static library, whose registration the linker would otherwise drop.
// (Outside any namespace: the macro declares the registration function where it is used.)
static void registerResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(pelkora);
        return true;
    }();
    Q_UNUSED(registered);
}

QPixmap logoPixmap()
{
    registerResources();
    return QPixmap(u":/logo.png"_s);
}

QIcon logoIcon()
{
    const QPixmap logo = logoPixmap();
    if (logo.isNull())
        return QIcon();
    return QIcon(logo.copy(0, 0, logo.height(), logo.height()));
}
