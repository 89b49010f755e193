#include "settings/commsettings.h"

// The communication settings dialog comes with the settings dialogs; until then the request
// is serviced and shows nothing.
void p_ShowStng1_sub() {}
