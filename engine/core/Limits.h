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

// True when an image of this size may be made.
constexpr bool ImageSizeAllowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

}  // namespace sandsmash::limits
