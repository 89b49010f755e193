#include "settings/commsettings.h"

#include "settings/commsettingsdialog.h"
#include "windows/mainwindow.h"

void p_ShowStng1_sub()
{
    // Built afresh for each opening and gone when it closes.
    Stng1Dialog dialog(f_Main1);
    dialog.exec();
}
