// Images the program creates and fills pixel by pixel, with the sampling
// settings the renderer uses, and sprites cut from them. Pure CPU data: the
// renderer uploads an image to the GPU when its version changed (once per Apply).
// Pixel (0, 0) is the bottom-left; rows are stored from the bottom up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Color.h"
#include "common/Vec.h"

namespace sandsmash {

enum class FilterMode { Point, Bilinear, Trilinear };
enum class WrapMode { Repeat, Clamp };

class Image {
public:
    Image(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    FilterMode filterMode = FilterMode::Bilinear;
    WrapMode wrapMode = WrapMode::Repeat;
    bool readable = true;  // pixels can be read back by the program
    std::string name;

    void SetPixel(int x, int y, Rgba color);
    Rgba GetPixel(int x, int y) const;           // clamped to the edges
    Rgba8 GetPixel32(int x, int y) const;
    // Row after row from the bottom; count must be width × height.
    void SetPixels(const Rgba* colors, size_t count);
    void SetPixels32(const Rgba8* colors, size_t count);
    void Fill(Rgba color);
    const std::vector<Rgba8>& pixels() const { return pixels_; }
    std::vector<Rgba8>& mutablePixels() { return pixels_; }

    // Marks the pixels for upload; the renderer uploads at most once per version.
    void Apply() { ++version_; }
    uint64_t version() const { return version_; }

private:
    int width_, height_;
    std::vector<Rgba8> pixels_;
    uint64_t version_ = 1;
};

struct RectF {
    float x = 0, y = 0, width = 0, height = 0;
};

// A rectangle of an image (in pixels), a pivot (fractions of the rectangle) and
// the number of image pixels per world unit.
struct Sprite {
    std::shared_ptr<Image> image;
    RectF rect;
    Vec2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100.0f;

    static std::shared_ptr<Sprite> Create(std::shared_ptr<Image> image, RectF rect, Vec2 pivot,
                                          float pixelsPerUnit = 100.0f);
    // Size of the sprite in its local units.
    Vec2 boundsSize() const { return {rect.width / pixelsPerUnit, rect.height / pixelsPerUnit}; }
};

}  // namespace sandsmash
