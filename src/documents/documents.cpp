#include "documents/documents.h"

#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "platform/appinfo.h"

void p_OpenNewF_sub()
{
    if (!f_cTxEd1)
        return;
    f_cTxEd1->Text1->setText(QString());
    m_Main1.Doc_FileName = App::path(QString::fromUtf8("新規.txt"));
    f_cTxEd1->frmCaption(m_Main1.Doc_FileName);
}

// Opening and saving documents come with the document commands; until then the menu items
// are serviced and do nothing.
void p_OpenF_sub() {}
void p_SaveF_sub() {}
void p_SaveNewF_sub() {}
void p_SaveSelText_sub() {}
