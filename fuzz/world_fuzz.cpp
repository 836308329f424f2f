// Saved worlds as they come: any bytes must give either a clean refusal or a
// world that loads into a grid without touching memory it should not.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "fuzz/WorldFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sandsmash::fuzz::QuietLog();
    sandsmash::fuzz::CheckDecodedWorld(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
