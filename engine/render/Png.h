// PNG files (libpng): screenshots out, pictures in. Images are bottom-up in
// memory; files are top-down as every viewer expects.
#pragma once

#include <memory>
#include <string>

#include "engine/render/Image.h"

namespace sandsmash::Png {

// False (with one error line) when the file cannot be written; creates missing folders.
bool Write(const std::string& path, const Image& image);
// Null (with one error line) when the file is missing or not a PNG.
std::shared_ptr<Image> Read(const std::string& path);

}  // namespace sandsmash::Png
