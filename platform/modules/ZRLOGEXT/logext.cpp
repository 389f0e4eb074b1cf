// Job-accounting extension stand-in: answers the account of a job as scripted.
#include "zrmod/logexttest.h"

#ifndef ZRLOGEXT_WITHOUT_READ
// The caller cleans the arguments up (the C convention).
extern "C" __attribute__((visibility("default"))) DWORD ReadJobAccountID(LPCSTR printer, DWORD second, BYTE* record) {
    return ZrLogExtRead(printer, second, record);
}
#endif
