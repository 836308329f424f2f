// Shared by the fuzz targets: a quiet log and a private scratch folder.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/Log.h"

namespace sandsmash::fuzz {

// Log lines go nowhere (a refused input logs one; that is expected).
inline void QuietLog() {
    static bool done = [] {
        Log::SetStderrEnabled(false);
        return true;
    }();
    (void)done;
}

// A folder of this process, made once and emptied on exit.
inline const std::filesystem::path& Scratch() {
    static struct Folder {
        std::filesystem::path path;
        Folder() {
            path = std::filesystem::temp_directory_path() / ("sandsmash-fuzz-" + std::to_string(::getpid()));
            std::filesystem::create_directories(path);
        }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } folder;
    return folder.path;
}

inline std::string Text(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace sandsmash::fuzz
