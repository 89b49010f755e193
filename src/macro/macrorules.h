#pragma once
// The notation of a macro's text and the bytes it spells, and how sent macro bytes show in the
// monitor. Qt Core and the codec only; the keys, the dialog, the repeat and the send queue are
// elsewhere.
//
// Notation (the text is stored in a settings file as written):
//   text          CP932 text, each character as its CP932 bytes (a double-byte character as
//                 its two bytes). A character CP932 has no code for is refused: one whose bytes
//                 do not decode back to it, which is the codec's rule (Cp932::encode alone
//                 would turn it into '?').
//   \r \n \t      CR (0x0D), LF (0x0A), TAB (0x09).
//   \\  \{        a backslash (0x5C), an opening brace (0x7B). A closing brace needs no escape.
//   \xHH          the byte HH: exactly two hexadecimal digits, either case (\x414 is 0x41
//                 then '4').
//   {begin}       no bytes: the check values after it cover the bytes from here on.
//   {sum}         the 8-bit sum of the covered bytes, one byte.
//   {sumhex}      that sum as two upper-case ASCII hexadecimal digits (a PLC's sum check).
//   {xor}         the 8-bit exclusive or of the covered bytes (the BCC), one byte.
//   {xorhex}      that value as two upper-case ASCII hexadecimal digits.
//   {crc16}       the CRC-16/MODBUS of the covered bytes, two bytes, low byte first:
//                 \x01\x03\x00\x00\x00\x0A{crc16} spells 01 03 00 00 00 0A C5 CD.
//   A check value covers every byte spelled before it since the start of the text or the last
//   {begin} before it, earlier check values' bytes included. Words are lower case exactly.
//
//   parseMacro(text)    the bytes `text` spells, or the first fault in it: an unknown {word},
//                       a { that no } closes, \x without two hexadecimal digits, a \ at the end,
//                       an unknown escape, a character without a CP932 code. A text with a
//                       fault gives no bytes at all, so a macro is never sent in part. The empty
//                       text spells no bytes and is no fault.
//   macroErrorText(error)
//                       the message for a fault, for a message box: where it is (the operator's
//                       count of characters, from 1) and why, lines separated by CR.
//   macroEchoText(bytes)
//                       sent macro bytes as the monitor shows them: decoded as CP932 (byte for
//                       byte, Cp932::decode), every byte below 0x20 other than CR, LF and TAB
//                       written as \xHH (upper case), so control bytes are seen and never act on
//                       the monitor. No line end is added.
//   macroNotationHelp() the notation in Japanese, for the dialog's tool tip.
//   crc16Modbus(bytes)  CRC-16/MODBUS (polynomial 0x8005 reflected, initial 0xFFFF, no final
//                       xor); "123456789" gives 0x4B37.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

struct MacroError
{
    qsizetype position = 0;   // index in the text (UTF-16 units) where the fault starts
    qsizetype length = 0;     // its length in the text (UTF-16 units, whole characters)
    qsizetype column = 0;     // the same place counted in characters, from 1
    QString reason;           // why, in Japanese, one or two sentences
    bool operator==(const MacroError &) const = default;
};

struct MacroParse
{
    QByteArray bytes;                 // empty when there is a fault
    std::optional<MacroError> error;  // the first fault
    bool ok() const { return !error.has_value(); }
};

MacroParse parseMacro(const QString &text);
QString macroErrorText(const MacroError &error);
QString macroEchoText(const QByteArray &bytes);
QString macroNotationHelp();
quint16 crc16Modbus(QByteArrayView bytes);
