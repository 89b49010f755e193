#pragma once
// The one error type of the platform layer. A failure carries a number and a short Japanese
// description that names the cause (device, file, system error text). A procedure's failure
// trap is a try/catch around the steps it covers; the catch reports `description`.
//
//   shortened(value)   a value as a description may quote it: a value longer than
//                      maxQuotedLength characters keeps its beginning and ends in "…", so a
//                      runaway value (a settings line of megabytes) still fits a message box.

#include <QString>
#include <exception>

namespace Platform {

// Error numbers. The common dialog's cancel has the fixed number 32755; the others only need
// to be distinct.
enum ErrorNumber : int {
    errCancel = 32755,       // the operator cancelled a common dialog with CancelError set
    errInvalidValue = 380,   // a property got a value it does not accept
    errTypeMismatch = 13,    // text that should be a number is not one
    errOverflow = 6,         // a number outside the range of its field
    errFile = 75,            // a file could not be opened, read or written
    errFileNotFound = 53,
    errPortOpen = 8002,      // the port could not be opened
    errPortAlreadyOpen = 8005,
    errPortNotOpen = 8012,
    errPortIo = 8015,        // reading or writing the port failed
};

inline constexpr qsizetype maxQuotedLength = 64;

inline QString shortened(const QString &value, qsizetype maxLength = maxQuotedLength)
{
    if (value.size() <= maxLength || maxLength < 1)
        return value;
    qsizetype keep = maxLength - 1;   // room for the ellipsis
    if (keep > 0 && value.at(keep - 1).isHighSurrogate())
        --keep;                       // never split a character outside the BMP
    return value.left(keep) + QChar(0x2026);
}

class Error : public std::exception
{
public:
    Error(int number, QString description)
        : m_number(number), m_description(std::move(description)), m_utf8(m_description.toUtf8()) {}

    int number() const { return m_number; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    int m_number;
    QString m_description;
    QByteArray m_utf8;
};

} // namespace Platform
