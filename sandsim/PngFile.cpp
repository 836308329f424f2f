/*
 * Moves pictures between PNG files and Image through libpng's simplified API, with a flat 8-bit
 * RGBA buffer in between. Loading reads the header, checks the size, decodes into the buffer and
 * copies it out upside down; writing fills an enlarged, flipped buffer and hands it over whole.
 * Failures come back as null or false, with a reason if the caller passed somewhere to put it.
 */
#include "sandsim/PngFile.h"

#include <png.h>

#include <filesystem>
#include <vector>

#include "engine/core/Limits.h"
#include "engine/render/Image.h"

namespace sandsmash {

namespace {

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

std::shared_ptr<Image> LoadPng(const std::string& path, std::string* error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        SetError(error, "cannot read image " + path + ": " + png.message);
        return nullptr;
    }
    // The header is all that has been read: refuse a picture too large before
    // anything is allocated for it (a tiny file can claim any size).
    if (!limits::ImageSizeAllowed(png.width, png.height)) {
        SetError(error, "image " + path + " is " + std::to_string(png.width) + "x" + std::to_string(png.height) +
                            ", larger than allowed (" + std::to_string(limits::kMaxImageSide) + " pixels a side, " +
                            std::to_string(limits::kMaxImagePixels) + " pixels in all)");
        png_image_free(&png);
        return nullptr;
    }
    // Setting the format before the buffer is sized makes PNG_IMAGE_SIZE count four bytes per
    // pixel and has libpng convert to RGBA.
    png.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> buffer(PNG_IMAGE_SIZE(png));
    const int w = static_cast<int>(png.width), h = static_cast<int>(png.height);
    // A row stride of 0 means tightly packed rows, which the index arithmetic below relies on.
    if (!png_image_finish_read(&png, nullptr, buffer.data(), 0, nullptr)) {
        SetError(error, "cannot read image " + path + ": " + png.message);
        png_image_free(&png);
        return nullptr;
    }
    auto image = std::make_shared<Image>(w, h);
    image->name = std::filesystem::path(path).stem().string();
    auto& pixels = image->mutablePixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With h = 3, row y = 0 of the image comes from file row 2, and y = 2 from file row 0.
            const png_byte* src = &buffer[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
            pixels[static_cast<size_t>(y) * w + x] = Rgba8{src[0], src[1], src[2], src[3]};
        }
    return image;
}

bool WritePng(const Image& image, const std::string& path, int scale, std::string* error) {
    // Zero or a negative scale is treated as 1, which also keeps the divisions by scale below
    // valid.
    if (scale < 1) scale = 1;
    const int w = image.width() * scale, h = image.height() * scale;
    std::vector<png_byte> buffer(static_cast<size_t>(w) * h * 4);
    const auto& pixels = image.pixels();
    for (int y = 0; y < h; ++y) {
        // Integer division repeats each source row and column scale times. For height 2 and scale
        // 3, output rows 0 to 2 read source row 1, and rows 3 to 5 read row 0.
        const int sy = image.height() - 1 - y / scale;
        for (int x = 0; x < w; ++x) {
            const Rgba8 p = pixels[static_cast<size_t>(sy) * image.width() + x / scale];
            png_byte* dst = &buffer[(static_cast<size_t>(y) * w + x) * 4];
            dst[0] = p.r;
            dst[1] = p.g;
            dst[2] = p.b;
            dst[3] = p.a;
        }
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(w);
    png.height = static_cast<png_uint_32>(h);
    png.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&png, path.c_str(), 0, buffer.data(), 0, nullptr)) {
        SetError(error, "cannot write image " + path + ": " + png.message);
        png_image_free(&png);
        return false;
    }
    return true;
}

}  // namespace sandsmash
