// Saved sandbox worlds: a small versioned binary format of our own.
//
//   "SANDWRLD"  8 bytes        magic
//   u16         version        2
//   u32 x 4     width, height, chunk width, chunk height
//   i64         saved at       seconds since 1970 (UTC)
//   u16 x 2     thumbnail width, height (0 x 0: none; each at most 128), then
//               u16 per thumbnail pixel (r 5, g 6, b 5 bits), rows from the bottom
//   u32         CRC-32 of everything before it: the preview, read alone when a
//               gallery shows the file (version 1 files end their front here
//               without thumbnail and checksum)
//   u8          n materials, then n x (u8 length, name bytes): the asset names of
//                               material numbers 1..n (never registry type numbers,
//                               which change with the material list)
//   u16 x 2     chunk columns, rows, then one byte per chunk (bit 0 updated, bit 1
//               updated last step)
//   f32 x w*h   each cell's colour pick (gradientColor), rows from the bottom
//   runs        until w*h cells: varint count, u8 material (0 empty), u8 flags
//               (bit 0 hasBeenUpdated, bits 1-2 fluidHVel + 1), zigzag varints
//               framesWaited, freshSpread, lifeTime, totalLifeTime
//   u32         CRC-32 of everything before it
//
// All numbers little-endian. Reading checks every field and the checksum, so a
// truncated, damaged or foreign file is refused with one clear reason and
// nothing is changed. Nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sandsmash {

class ParticleWorld;

// What a gallery shows of a file, read from its front only.
struct WorldPreview {
    int width = 0, height = 0;
    int64_t savedAt = 0;
    int thumbnailWidth = 0, thumbnailHeight = 0;
    std::vector<uint16_t> thumbnail;  // RGB 5:6:5 per pixel, rows from the bottom; empty: none stored
};

struct WorldSnapshot {
    struct Cell {
        uint8_t material = 0;  // index into `materials` + 1; 0 empty
        bool hasBeenUpdated = false;
        int8_t fluidHVel = 0;
        float gradientColor = 0;
        int32_t framesWaited = 0, freshSpread = 0, lifeTime = 0, totalLifeTime = 0;
    };
    int width = 0, height = 0, chunkWidth = 0, chunkHeight = 0;
    int64_t savedAt = 0;
    std::vector<std::string> materials;
    int chunkColumns = 0, chunkRows = 0;
    std::vector<uint8_t> chunkFlags;  // chunkColumns x chunkRows, rows from the bottom
    std::vector<Cell> cells;          // width x height, rows from the bottom
    // The picture at the front of the file (CaptureWorld draws it from the
    // world's image); empty when there is none.
    int thumbnailWidth = 0, thumbnailHeight = 0;
    std::vector<uint16_t> thumbnail;
};

inline constexpr uint16_t kWorldFileVersion = 2;
inline constexpr int kWorldThumbnailMaxSide = 128;
inline constexpr int kWorldMaxSide = 2048;
inline constexpr int64_t kWorldMaxCells = int64_t(1) << 21;  // 2048 x 1024

// The world as it is now.
WorldSnapshot CaptureWorld(const ParticleWorld& logic, int64_t savedAt);
std::string EncodeWorld(const WorldSnapshot& world);
// False with a one-line reason; `out` is only written on success. Reads
// version 1 files too (they have no thumbnail).
bool DecodeWorld(std::string_view bytes, WorldSnapshot& out, std::string& error);
// The front of a file (what ReadWorldPreview reads): header and thumbnail.
bool DecodeWorldPreview(std::string_view front, WorldPreview& out, std::string& error);
// Reads only the file's front, a few kilobytes whatever the world's size.
bool ReadWorldPreview(const std::string& path, WorldPreview& out, std::string& error);

// The checksum the file format stores after `body` (everything before it).
uint32_t WorldChecksum(std::string_view body);

struct WorldApplied {
    std::vector<std::string> unknownMaterials;  // their cells became empty
    bool resized = false;                       // centred and cropped or padded
};
// Replaces the grid of a set-up world with the snapshot (centred when the sizes
// differ), keeping the particles' state, and redraws the whole picture.
WorldApplied ApplyWorld(const WorldSnapshot& world, ParticleWorld& logic);

// Whole-or-nothing save (temporary file, flush, sync, rename); on failure the
// old file stays and `error` says why.
bool SaveWorldFile(const std::string& path, const ParticleWorld& logic, int64_t savedAt, std::string& error);
bool ReadWorldFile(const std::string& path, WorldSnapshot& out, std::string& error);
// Reads and applies; one log line per material this build does not have.
bool LoadWorldFile(const std::string& path, ParticleWorld& logic, std::string& error);

// A hash of every cell's state and the chunk flags (for tests and tools).
uint64_t WorldHash(const ParticleWorld& logic);

}  // namespace sandsmash
