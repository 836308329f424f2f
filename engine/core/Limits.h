// Bounds on what outside data (files, replays, server answers) may ask of the
// program, in one place. Anything beyond them is refused with one error line
// naming the file, the field and the limit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sandsmash::limits {

// Images read from files or made by the program: a side longer than this, or
// more pixels than this (64 MB of RGBA), is refused before any allocation.
inline constexpr int kMaxImageSide = 8192;
inline constexpr int64_t kMaxImagePixels = int64_t{4096} * 4096;

// Arrays in data files (move checks, collisions, gradient and curve keys). Each
// entry costs work for every particle of the material on every step.
inline constexpr size_t kMaxArrayLength = 256;

// Outside text (server keys, replay lines, addresses) shown in one log line.
inline constexpr size_t kMaxLogField = 200;

// One replay "wait": a day of frames is far beyond any real script.
inline constexpr double kMaxReplayWaitSeconds = 24 * 3600;

// Data files of the games (levels, obstacle sets, city areas, planets, rings,
// materials): the shipped ones are a few kilobytes. A larger file is refused
// before it is read or parsed.
inline constexpr size_t kMaxDataFileBytes = size_t{1} << 20;
// Error lines one data file may write; past them one line gives the count.
inline constexpr int kMaxErrorLinesPerFile = 3;

// Sand-ball levels (the shipped ones: at most 3 regions of 40x40, 48 balls,
// 4 stamps, 2 obstacles, 1 sink). Every count is checked before anything is
// built; a region's grid and mesh grow with its cells.
inline constexpr size_t kMaxLevelRegions = 16;
inline constexpr int64_t kMaxLevelCells = 2 * 200 * 200;  // all regions' grid points
inline constexpr size_t kMaxLevelStamps = 64;
inline constexpr size_t kMaxLevelBalls = 400;
inline constexpr size_t kMaxLevelSinks = 16;
inline constexpr size_t kMaxLevelObstacles = 64;
inline constexpr size_t kMaxLevelColorSets = 32;
inline constexpr size_t kMaxLevelSolutionPoints = 256;  // all strokes together
// An obstacle set is placed once per region that asks for one, so it stays small.
inline constexpr size_t kMaxObstacleSets = 64;
inline constexpr size_t kMaxSetStamps = 16;
inline constexpr size_t kMaxSetBalls = 16;
inline constexpr size_t kMaxSetSinks = 4;
inline constexpr size_t kMaxSetObstacles = 8;

// Falling-sand materials in one folder (8-bit types, 0 is an empty cell).
inline constexpr size_t kMaxMaterials = 255;

// City areas (shipped: at most 17 buildings, 6 streets, 12 trees, 5 boats):
// every building, tree and boat becomes meshes and bodies.
inline constexpr size_t kMaxCityBuildings = 48;
inline constexpr size_t kMaxCityStreets = 32;
inline constexpr size_t kMaxCityTrees = 200;
inline constexpr size_t kMaxCityBoats = 16;
// Planets (shipped: 7): each one is a preview, a store entry and a mesh.
inline constexpr size_t kMaxPlanets = 32;
// A name from a data file that is shown on screen (a planet's, a city area's), in bytes.
inline constexpr size_t kMaxShownNameBytes = 40;

// True when an image of this size may be made.
constexpr bool ImageSizeAllowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

}  // namespace sandsmash::limits
