// Saved worlds past the checksums: the input's checksums (its last four bytes
// and a version 2 file's front) are rewritten to match before decoding, so
// mutations reach the fields behind them instead of stopping at the checks. Same checks as the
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
    sandsmash::fuzz::RewriteChecksums(bytes);
    sandsmash::fuzz::CheckDecodedWorld(bytes);
    return 0;
}
