#pragma once
// The edit commands of the Edit menu and the monitor's right-button menu, run by the main loop
// for req_SelAll, req_EdCut, req_EdCopy, req_EdPaste and req_EdClear. They act on the control
// that has the input focus (the monitor text or the chat input box) through its selection,
// and on the clipboard's plain text; with no control focused, or one that holds no text, they
// do nothing.
//
//   p_SelAll_sub     selects the whole text.
//   p_EdCut_sub      puts the selection on the clipboard (cleared first) and removes it.
//   p_EdCopy_sub     puts the selection on the clipboard (cleared first).
//   p_EdPaste_sub    replaces the selection, or inserts at the caret, with the clipboard's
//                    text (empty text when it holds none).
//   p_EdClear_sub    removes the selection.

void p_SelAll_sub();
void p_EdCut_sub();
void p_EdCopy_sub();
void p_EdPaste_sub();
void p_EdClear_sub();
