// Planet-smash planet files.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "planetsmash/PlanetLook.h"

using namespace sandsmash;

// Runs the planet parser on the bytes and discards whatever it returns.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    ParsePlanetLooks(fuzz::Text(data, size), "fuzz.json");
    return 0;
}
