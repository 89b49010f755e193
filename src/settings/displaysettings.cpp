#include "settings/displaysettings.h"

#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "platform/dialogs.h"
#include "platform/platformerror.h"
#include "settings/displayrules.h"
#include "settings/settingsfile.h"
#include "windows/mainwindow.h"

#include <QFont>

using namespace Qt::StringLiterals;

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

void p_SetFont_sub()
{
    if (!f_cTxEd1 || !f_Main1)
        return;
    const QString title = u"ﾌｫﾝﾄの指定"_s;
    Platform::CommonDialog &dialog = f_Main1->CommonDialog1;
    try {
        // The dialog starts from the monitor's font as it is, not from the state.
        const QFont current = f_cTxEd1->Text1->font();
        dialog.DialogTitle = title;
        dialog.CancelError = true;
        dialog.FontName = current.family();
        dialog.FontSize = current.pointSizeF();
        dialog.FontBold = current.bold();
        dialog.FontItalic = current.italic();
        dialog.ShowFont();

        m_Main1.Font_Name = dialog.FontName;
        m_Main1.Font_Size = fontSizeFromPoints(dialog.FontSize);
        m_Main1.Font_Bold = dialog.FontBold;
        m_Main1.Font_Italic = dialog.FontItalic;
        p_FontApply_sub();
        p_ColorApply_sub();
        p_SettingFileSave_sub();
    } catch (const Platform::Error &e) {
        if (e.number() != Platform::errCancel)
            Platform::MsgBox(u"ｴﾗｰ ："_s + e.description(), Platform::MsgOkOnly, title);
    }
}
