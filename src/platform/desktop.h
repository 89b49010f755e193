#pragma once
// Small window-system services.
//
//   Beep()                 the system beep (QApplication::beep; on X11 the bell).
//   Clipboard::Clear/SetText/GetText   the clipboard's plain text.
//   Screen::Width/Height   the primary screen's size in twips.
//   twips/pixels           the program's sizes are in twips; 15 twips to a pixel at 96 dpi.
//   isFocusReturn(reason)  focus taken by a menu or the window system and given back.
//   colorFromValue/colorToValue  colours as 32-bit red + 256 * green + 65536 * blue.

#include <QColor>
#include <QString>
#include <cstdint>

namespace Platform {

void Beep();
// Beeps counted since start; lets tests see a beep that no one can hear.
int beepCount();

namespace Clipboard {
void Clear();
void SetText(const QString &text);
QString GetText();
}

constexpr int TwipsPerPixel = 15;
inline int pixels(int twips) { return twips / TwipsPerPixel; }
inline int twips(int pixels) { return pixels * TwipsPerPixel; }

namespace Screen {
int Width();
int Height();
}

// Whether a focus change only hands the focus away and back: a menu or pop-up opening or
// closing (Popup), the menu bar taking the keys after Alt (MenuBar), the window losing or
// regaining activation (ActiveWindow). Text boxes keep their caret and selection across these.
inline bool isFocusReturn(Qt::FocusReason reason)
{
    return reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason
        || reason == Qt::ActiveWindowFocusReason;
}

QColor colorFromValue(int32_t value);
int32_t colorToValue(const QColor &color);

// Japanese font families: the names the settings use ("MSｺﾞｼｯｸ", "ＭＳ ゴシック",
// "ＭＳ Ｐゴシック") are substituted by installed Japanese fonts, the fixed-pitch names by a
// fixed-pitch one. Called once at start-up.
void installFontSubstitutes();

} // namespace Platform
