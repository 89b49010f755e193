#pragma once
// The monitor's rules that need no window: what a key press types, and how the input box's
// list of chat lines changes when a line is sent.

#include <QString>
#include <QStringList>
#include <Qt>

// The characters a key press types, as the line sees them: Enter is CR, Backspace 8, Tab 9,
// Escape 27, Ctrl with a letter its control code (Ctrl with [ \ ] ^ _ gives 27 to 31). Keys
// that type nothing (arrows, Delete, function keys) and any key with Alt or Meta give an empty
// string. Otherwise the event's text, which may carry several characters, less the codes that
// no key types as text (DEL and other control codes; Tab is kept).
QString typedCharacters(int key, Qt::KeyboardModifiers modifiers, const QString &text);

// The most chat lines the input box's list keeps.
inline constexpr qsizetype ChatHistoryMax = 5;

// The list after `line` has been sent: newest first, each line once (compared exactly, case
// included), at most ChatHistoryMax. A line already in the list leaves it as it is; a new one
// goes to the top and the oldest beyond the limit drops off.
QStringList chatHistoryWith(const QStringList &history, const QString &line);
