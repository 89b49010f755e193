#include "transfer/transfers.h"

// The file send, file receive and send-selection commands come with the transfer work; until
// then their requests are serviced and do nothing.
void p_SndFile_sub() {}
void s_SndSelText_sub() {}
