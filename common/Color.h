// Colours, colour gradients and value curves: the data the materials and the
// renderer share. Evaluation is cheap and allocation-free so the sand drawing
// can call it per cell.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sandsmash {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;

    constexpr Rgba() = default;
    constexpr Rgba(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}

    // Per channel on all four channels, weight clamped to [0, 1].
    static constexpr Rgba Lerp(Rgba from, Rgba to, float w) {
        w = w < 0 ? 0 : (w > 1 ? 1 : w);
        return {from.r + (to.r - from.r) * w, from.g + (to.g - from.g) * w,
                from.b + (to.b - from.b) * w, from.a + (to.a - from.a) * w};
    }

    static constexpr Rgba Hex(uint32_t rgb, float a = 1) {
        return {((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, a};
    }

    constexpr Rgba WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    constexpr bool operator==(const Rgba&) const = default;

    static constexpr Rgba White() { return {1, 1, 1, 1}; }
    static constexpr Rgba Black() { return {0, 0, 0, 1}; }
    static constexpr Rgba Grey() { return {0.5f, 0.5f, 0.5f, 1}; }
    static constexpr Rgba Clear() { return {0, 0, 0, 0}; }
};

// 8-bit RGBA, the layout of image pixels.
struct Rgba8 {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    constexpr bool operator==(const Rgba8&) const = default;

    static constexpr uint8_t Channel(float v) {
        v = v < 0 ? 0 : (v > 1 ? 1 : v);
        return static_cast<uint8_t>(v * 255.0f + 0.5f);
    }
    static constexpr Rgba8 From(Rgba c) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }
    constexpr Rgba ToRgba() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};

enum class GradientMode { Blend, Fixed };

struct ColorKey {
    Rgba color;
    float time = 0;
};

struct AlphaKey {
    float alpha = 1;
    float time = 0;
};

// Colour keys and alpha keys over t in [0, 1]. Keys are kept sorted by time.
// Blend mode mixes linearly between neighbouring keys; fixed mode returns the
// colour of the first key at or after t (hard steps). Alpha is 1 without alpha keys.
class ColorGradient {
public:
    GradientMode mode = GradientMode::Blend;

    ColorGradient() = default;
    ColorGradient(std::vector<ColorKey> colors, std::vector<AlphaKey> alphas = {},
                  GradientMode m = GradientMode::Blend);

    void SetKeys(std::vector<ColorKey> colors, std::vector<AlphaKey> alphas);
    const std::vector<ColorKey>& colorKeys() const { return colorKeys_; }
    const std::vector<AlphaKey>& alphaKeys() const { return alphaKeys_; }

    Rgba Evaluate(float t) const;

private:
    std::vector<ColorKey> colorKeys_;
    std::vector<AlphaKey> alphaKeys_;
};

struct CurveKey {
    float time = 0;
    float value = 0;
    float inSlope = 0;
    float outSlope = 0;
};

// Cubic Hermite between neighbouring keys (out-slope of the left key, in-slope of
// the right); holds the first or last value outside the keys; 0 with no keys.
class ValueCurve {
public:
    ValueCurve() = default;
    explicit ValueCurve(std::vector<CurveKey> keys);

    void SetKeys(std::vector<CurveKey> keys);
    const std::vector<CurveKey>& keys() const { return keys_; }

    float Evaluate(float t) const;

    // (0,0,0,1)-(1,1,1,0): f(t) = t.
    static ValueCurve Linear();
    // (0,0,0,2)-(1,1,0,0): f(t) = t·(2 − t).
    static ValueCurve EaseOut();

private:
    std::vector<CurveKey> keys_;
};

}  // namespace sandsmash
