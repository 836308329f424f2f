// City-smash area files.
#include <cstdint>

#include "citysmash/CityArea.h"
#include "fuzz/FuzzSupport.h"

using namespace sandsmash;

// Hands the raw bytes to the area parser and ignores its verdict; a refused input is a normal
// outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    CityAreaPlan area;
    std::string error;
    ParseCityArea(fuzz::Text(data, size), area, error);
    return 0;
}
