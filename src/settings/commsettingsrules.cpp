/*
 * Turns the stored port, line setting and handshake texts into what the dialog's five boxes and
 * handshake buttons show, and checks the boxes' texts before they are stored back. settingsShown
 * splits the line setting with splitByPosition and names its parity with parityName. When a stored
 * value cannot be shown it falls back to the SettingLines default and records a line for
 * replacedMessage. boxesRefusal works on the operator's texts alone and reports every refused box
 * at once.
 */
#include "settings/commsettingsrules.h"

#include "core/settingstable.h"
#include "platform/platformerror.h"

using namespace Qt::StringLiterals;

namespace {

// Finds the named line in SettingLines by comparing C strings; a name with no entry gives empty
// text.
QString defaultLine(const char *name)
{
    for (const SettingLine &line : SettingLines) {
        if (qstrcmp(line.name, name) == 0)
            return line.defaultLine.toString();
    }
    return QString();
}

} // namespace

QString parityName(const QString &letter)
{
    if (letter == u"e"_s || letter == u"E"_s)
        return u"偶数"_s;
    if (letter == u"n"_s || letter == u"N"_s)
        return u"なし"_s;
    if (letter == u"o"_s || letter == u"O"_s)
        return u"奇数"_s;
    return QString();
}

QString parityLetter(const QString &text)
{
    if (text == u"偶数"_s)
        return u"E"_s;
    if (text == u"奇数"_s)
        return u"O"_s;
    if (text == u"なし"_s)
        return u"N"_s;
    return text;
}

std::optional<CommSetting> splitByPosition(const QString &setting)
{
    // Positions here count from 0: the comma is at c, parity at c + 1, data bits at c + 3.
    const qsizetype c = setting.indexOf(u',');
    // At least c + 5 characters are needed so that the character at c + 4 exists. For "9600,N,8,1"
    // c is 4, the characters at 6 and 8 are commas, and the fields are "9600", "N", "8" and "1".
    if (c < 0 || setting.size() < c + 5)
        return std::nullopt;
    if (setting.at(c + 2) == u',' && setting.at(c + 4) == u',')
        return CommSetting{setting.left(c), setting.mid(c + 1, 1), setting.mid(c + 3, 1), setting.mid(c + 5)};
    // Any other layout, such as "9600,N,8O,1", goes to splitCommSetting, and its result is
    // returned as it is.
    return splitCommSetting(setting);
}

SettingsShown settingsShown(const QString &port, const QString &setting, const QString &handshake)
{
    SettingsShown shown;
    shown.port = port;

    std::optional<CommSetting> fields = splitByPosition(setting);
    if (!fields) {
        const QString fallback = defaultLine("Comm_Setting");
        // The fields are used below without a check, so the default Comm_Setting line must split.
        fields = splitByPosition(fallback);
        shown.replaced << u"回線設定 \""_s + Platform::shortened(setting) + u"\" → "_s + fallback;
    }
    shown.baud = fields->baud;
    const QString name = parityName(fields->parity);
    // A letter with no name, such as "M", is shown as stored, and parityLetter gives it back
    // unchanged on OK.
    shown.parity = name.isEmpty() ? fields->parity : name;
    shown.data = fields->data;
    shown.stop = fields->stop;

    if (const Platform::Decimal code = Platform::parseDecimal(handshake, HandshakeShownRules); code.ok()) {
        shown.handshake = int(code.value);
    } else {
        const QString fallback = defaultLine("Comm_HndShake");
        // The default's parse result is used without checking ok(), so the default must itself be
        // a code from 0 to 3.
        shown.handshake = int(Platform::parseDecimal(fallback, HandshakeShownRules).value);
        shown.replaced << u"ﾊﾝﾄﾞｼｪｲｸ \""_s + Platform::shortened(handshake) + u"\" → "_s + fallback;
    }
    return shown;
}

QString replacedMessage(const QStringList &replaced)
{
    return u"次の設定値は表示できないため、既定値に置き換えました。\r"_s
           u"OKを押すと、表示されている値が設定されます。\r\r"_s
           + replaced.join(u'\r');
}

QString boxesRefusal(const std::array<QString, 5> &texts, const std::array<QString, 5> &names, int *firstBox)
{
    QStringList empty, withComma;
    int first = -1;
    for (int box = 0; box < 5; ++box) {
        const bool isEmpty = texts[box].isEmpty();
        // Only the baud-rate, parity and data-bits boxes refuse a comma. The stop bits are read as
        // the rest of the text, and the port is not part of the line setting.
        const bool movesFields = box >= 1 && box <= 3 && texts[box].contains(u',');
        if (isEmpty)
            empty << names[box];
        if (movesFields)
            withComma << names[box];
        if ((isEmpty || movesFields) && first < 0)
            first = box;
    }
    // For {"", "9600", "N,", "8", "1"} the first refused box is 0, and the message has two lines:
    // one naming box 0 as empty and one naming box 2 for its comma.
    if (firstBox)
        *firstBox = first;
    QStringList lines;
    if (!empty.isEmpty())
        lines << empty.join(u"、"_s) + u"を指定してください。"_s;
    if (!withComma.isEmpty())
        lines << withComma.join(u"、"_s) + u"に「,」は使えません。"_s;
    return lines.join(u'\r');
}
