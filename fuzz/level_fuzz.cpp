// Sand-ball level files.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "sandball/LevelData.h"

using namespace sandsmash;

// Parses the bytes as a level under a fixed file name; the result and the error text are dropped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    LevelDef level;
    std::string error;
    LevelData::Parse(fuzz::Text(data, size), "fuzz.json", level, error);
    return 0;
}
