// Remote-configuration answers as a server may send them.
#include <cstdint>
#include <map>

#include "engine/services/RemoteConfig.h"
#include "fuzz/FuzzSupport.h"

using namespace sandsmash;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    std::map<std::string, std::string> entries;
    std::string why;
    RemoteConfigClient::ParseEntries(fuzz::Text(data, size), entries, why);
    return 0;
}
