#pragma once
// A line-settings text (Comm_Setting), "baud,parity,data,stop" such as "9600,N,8,1", and its
// four fields. Split and join keep each field's text as it is, empty fields included; whether
// a value can be used is the serial port's to decide when the setting is applied.

#include <QString>

#include <optional>

struct CommSetting
{
    QString baud;
    QString parity;
    QString data;
    QString stop;
    bool operator==(const CommSetting &) const = default;
};

// The four comma-separated fields; nullopt when the text does not have exactly four.
std::optional<CommSetting> splitCommSetting(const QString &setting);
// The fields joined with commas: splitCommSetting of the result gives them back when none of
// them holds a comma.
QString joinCommSetting(const CommSetting &fields);
