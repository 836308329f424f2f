// Saved worlds past the checksum: the input's last four bytes are rewritten to
// the checksum of the rest before decoding, so mutations reach the fields
// behind it instead of stopping at the checksum test. Same checks as the
// world target: a clean refusal, or a whole world that encodes and reads back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/WorldFuzzChecks.h"
#include "sandbox/WorldFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sandsmash::fuzz::QuietLog();
    std::string bytes = sandsmash::fuzz::Text(data, size);
    if (bytes.size() >= 4) {
        const uint32_t sum = sandsmash::WorldChecksum(std::string_view(bytes).substr(0, bytes.size() - 4));
        for (int k = 0; k < 4; ++k) bytes[bytes.size() - 4 + k] = static_cast<char>((sum >> (8 * k)) & 0xFF);
    }
    sandsmash::fuzz::CheckDecodedWorld(bytes);
    return 0;
}
