#include "transfer/transfers.h"

// The file receive command comes with the transfer work; until then its request is serviced
// and does nothing.
void p_RevFile_sub() {}
