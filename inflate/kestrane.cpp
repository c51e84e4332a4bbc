// Placeholder until the decoder lands: every stream is reported as invalid data.
#include "kestrane.h"

extern "C" {
uint16_t INFL_GETDLLVERSION(void) { return 0; }
const char *INFL_GETCOPYRIGHT(void) { return "kestrane" ; }
uint16_t INFL_GETRECORDSIZE(void) { return static_cast<uint16_t>(sizeof(INFL_RECORD)); }
uint16_t INFL_READDATA(INFL_RECORD *record) {
    record->InBuf = nullptr;
    record->Window = nullptr;
    return INFL_INVALID_DATA;
}
uint16_t WEP(uint16_t) { return 1; }
}
