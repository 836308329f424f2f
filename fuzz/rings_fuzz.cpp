// Stack-ball ring (tower) files.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "stackball/RingTemplates.h"

using namespace sandsmash;

// Tries the bytes as a ring file with a new set and error string on each run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    RingSet set;
    std::string error;
    RingData::Parse(fuzz::Text(data, size), set, error);
    return 0;
}
