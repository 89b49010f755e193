/*
 * Runs the edit commands on the text of the focused control through its selection, and on the
 * clipboard's plain text. Each command reads the current focused text. Cut, copy, paste and clear
 * do nothing unless it is a control. Cut and copy share a helper that clears the clipboard before
 * setting the selection on it.
 */
#include "app/editcommands.h"

#include "platform/desktop.h"
#include "platform/focusedtext.h"

void p_SelAll_sub()
{
    Platform::FocusedText f = Platform::FocusedText::current();
    f.select(0, f.Length());
}

namespace {

// Clear the clipboard, then put the selection on it: the first steps of cut and copy.
void selectionToClipboard(const Platform::FocusedText &f)
{
    Platform::Clipboard::Clear();
    Platform::Clipboard::SetText(f.SelText());
}

} // namespace

void p_EdCut_sub()
{
    Platform::FocusedText f = Platform::FocusedText::current();
    if (!f.isControl())
        return;
    selectionToClipboard(f);
    // The selection goes to the clipboard first, so it is kept before an empty replacement removes
    // it.
    f.setSelText(QString());
}

void p_EdCopy_sub()
{
    Platform::FocusedText f = Platform::FocusedText::current();
    if (f.isControl())
        selectionToClipboard(f);
}

void p_EdPaste_sub()
{
    Platform::FocusedText f = Platform::FocusedText::current();
    // The clipboard text replaces the selection, or goes in at the caret when nothing is selected.
    if (f.isControl())
        f.setSelText(Platform::Clipboard::GetText());
}

void p_EdClear_sub()
{
    Platform::FocusedText f = Platform::FocusedText::current();
    if (f.isControl())
        f.setSelText(QString());
}
