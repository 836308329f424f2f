/*
 * Moves pictures between Image and PNG files, turning the rows over on the way because memory
 * starts at the bottom row and files at the top. Write encodes into a temporary file and renames
 * it on success; Read checks the size in the header before it allocates pixels. Both log one line
 * and report failure through the return value.
 */
#include "engine/render/Png.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/core/Limits.h"
#include "engine/core/Log.h"

namespace sandsmash::Png {

bool Write(const std::string& path, const Image& image) {
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    // A failure here is not checked, since opening the file then fails and reports it.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // Written next to the target and renamed, so a reader never sees half a file.
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        Log::Error("Cannot write the picture %s", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error in a later call by jumping back to this setjmp, which then returns
    // non-zero, so this block also cleans up after failed writes further down. The null tests come
    // first because png_jmpbuf needs a valid png.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::filesystem::remove(tmp, ec);
        Log::Error("Cannot encode the picture %s", path.c_str());
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const auto& px = image.pixels();
    for (int y = image.height() - 1; y >= 0; --y) {
        auto row = reinterpret_cast<png_const_bytep>(&px[static_cast<size_t>(y) * image.width()]);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk as late as fclose, so a full disk can first show here; the
    // rename waits for that result.
    bool ok = std::fclose(f) == 0;
    if (ok) std::filesystem::rename(tmp, path, ec);
    if (!ok || ec) {
        std::filesystem::remove(tmp, ec);
        Log::Error("Cannot write the picture %s", path.c_str());
        return false;
    }
    return true;
}

std::shared_ptr<Image> Read(const std::string& path) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        Log::Error("Cannot read the picture %s", path.c_str());
        return nullptr;
    }
    // Only the header is read so far: a tiny file may claim any size.
    if (!limits::ImageSizeAllowed(img.width, img.height)) {
        Log::Error("Picture %s is %ux%u, larger than allowed (%d pixels a side, %lld pixels in all)", path.c_str(),
                   static_cast<unsigned>(img.width), static_cast<unsigned>(img.height), limits::kMaxImageSide,
                   static_cast<long long>(limits::kMaxImagePixels));
        png_image_free(&img);
        return nullptr;
    }
    // Asks libpng to convert grey, palette and RGB files to RGBA, the layout the pixel buffer is
    // read into.
    img.format = PNG_FORMAT_RGBA;
    auto out = std::make_shared<Image>(static_cast<int>(img.width), static_cast<int>(img.height));
    out->name = std::filesystem::path(path).stem().string();
    // A negative stride reads the top-down file into bottom-up rows.
    auto stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(img));
    if (!png_image_finish_read(&img, nullptr, out->mutablePixels().data(), stride, nullptr)) {
        Log::Error("Cannot decode the picture %s", path.c_str());
        png_image_free(&img);
        return nullptr;
    }
    return out;
}

}  // namespace sandsmash::Png
