#include "engine/core/FileRead.h"

#include <filesystem>
#include <fstream>

namespace sandsmash {

namespace {
std::string TooLarge(unsigned long long size, size_t maxBytes) {
    return "is " + std::to_string(size) + " bytes; at most " + std::to_string(maxBytes) + " are allowed";
}
}  // namespace

bool ReadDataFile(const std::string& path, size_t maxBytes, std::string& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot be read";
        return false;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > maxBytes) {
        error = TooLarge(size, maxBytes);
        return false;
    }
    // At most one byte past the cap (or past the size found), whatever the size said.
    const size_t expected = ec ? maxBytes : static_cast<size_t>(size);
    std::string text(expected + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        error = "cannot be read";
        return false;
    }
    size_t got = static_cast<size_t>(in.gcount());
    if (got > expected && got <= maxBytes) {  // grew since its size was read: read on to the cap
        text.resize(maxBytes + 1);
        in.clear();
        in.read(text.data() + got, static_cast<std::streamsize>(text.size() - got));
        got += static_cast<size_t>(in.gcount());
    }
    if (got > maxBytes) {
        error = "is more than " + std::to_string(maxBytes) + " bytes, the most allowed";
        return false;
    }
    text.resize(got);
    out = std::move(text);
    return true;
}

}  // namespace sandsmash
