/*
 * Splits a line-settings text at commas into four fields and joins them back, keeping each field's
 * text unchanged.
 */
#include "platform/commsetting.h"

#include <QStringList>

std::optional<CommSetting> splitCommSetting(const QString &setting)
{
    const QStringList fields = setting.split(u',');
    // "9600,N,8" splits into three fields, so it gives nullopt.
    if (fields.size() != 4)
        return std::nullopt;
    return CommSetting{fields[0], fields[1], fields[2], fields[3]};
}

QString joinCommSetting(const CommSetting &fields)
{
    return fields.baud + u',' + fields.parity + u',' + fields.data + u',' + fields.stop;
}
