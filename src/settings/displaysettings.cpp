#include "settings/displaysettings.h"

#include "core/appstate.h"
#include "monitor/monitorwindow.h"

#include <QFont>

void p_FontApply_sub()
{
    if (!f_cTxEd1)
        return;
    Platform::RichTextBox *text = f_cTxEd1->Text1;
    QFont font = text->font();
    font.setFamily(m_Main1.Font_Name);
    // A size that no font has (0 or less, from a damaged settings file) leaves the size alone.
    if (m_Main1.Font_Size > 0)
        font.setPointSize(m_Main1.Font_Size);
    font.setBold(m_Main1.Font_Bold);
    font.setItalic(m_Main1.Font_Italic);
    text->setFont(font);
}

void p_ColorApply_sub()
{
    if (!f_cTxEd1)
        return;
    Platform::RichTextBox *text = f_cTxEd1->Text1;
    const auto &colors = m_Main1.Gmn_Color;

    // Everything already shown takes the text colour, and so does what is added later.
    text->setSelStart(0);
    text->setSelLength(text->Length());
    text->setSelColor(colors[0]);
    text->setSelStart(text->Length());
    text->setSelColor(colors[0]);
    text->setBackColor(colors[1]);

    f_cTxEd1->Combo1->setForeColor(colors[2]);
    f_cTxEd1->Combo1->setBackColor(colors[3]);
}

// The font dialog comes with the display settings commands.
void p_SetFont_sub() {}

// The colour dialog comes with the display settings commands.
void p_ShowGmnSt_sub() {}
