// Reading and writing PNG files (libpng) for material textures and the headless
// preview. Rows are flipped on the way: images here start at the bottom row,
// PNG files at the top. Never throws.
#pragma once

#include <memory>
#include <string>

namespace sandsmash {

class Image;

// An 8-bit RGBA image of the file (any PNG colour type is converted); null and
// a reason when the file cannot be read. The image is named after the file.
std::shared_ptr<Image> LoadPng(const std::string& path, std::string* error = nullptr);

// Writes the image, each pixel as a scale x scale block.
bool WritePng(const Image& image, const std::string& path, int scale = 1, std::string* error = nullptr);

}  // namespace sandsmash
