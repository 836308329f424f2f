// Settings files: any bytes give the settings before them plus the good keys.
#include <cstdint>

#include "engine/services/Settings.h"
#include "fuzz/FuzzSupport.h"

using namespace sandsmash;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    static const std::string path = (fuzz::Scratch() / "settings.json").string();
    fuzz::WriteFile(path, fuzz::Text(data, size));
    Settings settings;
    Settings::ApplyFile(path, settings, false);
    return 0;
}
