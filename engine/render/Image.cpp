/*
 * Keeps an image's pixels in one array, row after row, and guards access by coordinates and by
 * count. The writing methods change only this CPU copy and leave the version alone, so Apply has
 * to follow before the renderer sees a new version. Sprites share ownership of their image rather
 * than copying pixels.
 */
#include "engine/render/Image.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Limits.h"
#include "engine/core/Log.h"

namespace sandsmash {

// Sides below 1 are raised to 1, so an image is never empty and the clamps in GetPixel32 have a
// valid range.
Image::Image(int width, int height) : width_(std::max(1, width)), height_(std::max(1, height)) {
    // A size from a file or a setting beyond the limits becomes a 1x1 image
    // rather than gigabytes.
    if (!limits::ImageSizeAllowed(width_, height_)) {
        Log::Error("Image of %dx%d pixels refused: larger than allowed (%d pixels a side, %lld pixels in all)",
                   width_, height_, limits::kMaxImageSide, static_cast<long long>(limits::kMaxImagePixels));
        width_ = height_ = 1;
    }
    pixels_.resize(static_cast<size_t>(width_) * height_);
}

void Image::SetPixel(int x, int y, Rgba color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // In an image 4 wide, pixel (1, 2) is at index 2 * 4 + 1 = 9. Writes outside are dropped,
    // whereas reads clamp.
    pixels_[static_cast<size_t>(y) * width_ + x] = Rgba8::From(color);
}

Rgba8 Image::GetPixel32(int x, int y) const {
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    return pixels_[static_cast<size_t>(y) * width_ + x];
}

Rgba Image::GetPixel(int x, int y) const { return GetPixel32(x, y).ToRgba(); }

void Image::SetPixels(const Rgba* colors, size_t count) {
    // A wrong count changes no pixel at all, rather than filling part of the image.
    if (count != pixels_.size()) {
        Log::Error("Image %s: SetPixels got %zu colours for %zu pixels", name.c_str(), count,
                   pixels_.size());
        return;
    }
    for (size_t i = 0; i < count; ++i) pixels_[i] = Rgba8::From(colors[i]);
}

void Image::SetPixels32(const Rgba8* colors, size_t count) {
    if (count != pixels_.size()) {
        Log::Error("Image %s: SetPixels32 got %zu colours for %zu pixels", name.c_str(), count,
                   pixels_.size());
        return;
    }
    std::memcpy(pixels_.data(), colors, count * sizeof(Rgba8));
}

void Image::Fill(Rgba color) { std::fill(pixels_.begin(), pixels_.end(), Rgba8::From(color)); }

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Image> image, RectF rect, Vec2 pivot,
                                       float pixelsPerUnit) {
    auto s = std::make_shared<Sprite>();
    s->image = std::move(image);
    s->rect = rect;
    s->pivot = pivot;
    // Keeps the divisor in boundsSize positive.
    s->pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
    return s;
}

}  // namespace sandsmash
