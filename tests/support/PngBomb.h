// A tiny PNG file whose header claims any size (a decompression bomb's shape):
// signature, IHDR, one empty IDAT and IEND, with valid checksums.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace sandsmash::testing {

inline uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline std::string PngChunk(const std::string& type, const std::string& data) {
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    return be32(static_cast<uint32_t>(data.size())) + type + data + be32(Crc32(type + data));
}

// RGBA, 8 bits a channel, claiming width x height pixels.
inline void WritePngClaiming(const std::string& path, uint32_t width, uint32_t height) {
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    std::string ihdr = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    std::string idat("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);  // an empty zlib stream
    std::ofstream(path, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << PngChunk("IHDR", ihdr)
                                          << PngChunk("IDAT", idat) << PngChunk("IEND", "");
}

}  // namespace sandsmash::testing
