#pragma once
// Small helpers shared by several tests.
//
//   defaultSettingsFile   the bytes of the settings file the defaults make (14 lines, CP932,
//                         CR LF).
//   readBytes(path)       the whole content of a file, or "<unreadable>" when it cannot be read.
//   placeholder(byte)     the character a byte that is not valid CP932 decodes to.
//   commitText(w, text)   enters `text` into `w` as an input method does: first as preedit,
//                         then committed.
//   colorAt(box, pos)     the colour of the character at CR LF position `pos` (0-based) of a
//                         rich text box, as 32-bit red + 256 * green + 65536 * blue.
//   fileType(path)        (POSIX) the type bits and device numbers of what is at `path`, link
//                         not followed; "nothing" when nothing is there.
//   cpuSeconds()          (POSIX) user and system CPU time this process has used.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <cstdint>

class QWidget;
namespace Platform {
class RichTextBox;
}

extern const QByteArray defaultSettingsFile;

QByteArray readBytes(const QString &path);
QChar placeholder(unsigned char byte);

void commitText(QWidget *target, const QString &text);
int32_t colorAt(const Platform::RichTextBox &box, qsizetype pos);

#ifdef Q_OS_UNIX
QString fileType(const QString &path);
double cpuSeconds();
#endif
