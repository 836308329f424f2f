/*
 * Paints the tree pictures and toolbar icons pixel by pixel from integer hashes and distances to
 * simple shapes. Picture asks OnWood or OnRoot whether a pixel lies on a limb; a hit is coloured
 * by its position across that limb, a miss shows the leaves or soil behind. No state changes
 * between calls, so equal sizes give equal pictures. In these pictures v runs from 0 at the floor
 * to 1 at the top.
 */
#include "sandbox/TreePictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/Color.h"

namespace sandsmash::TreePictures {

namespace {

// Scatters a grid point and a seed into a repeatable value. Negative coordinates wrap to unsigned,
// where overflow in the multiplications is well defined.
float Hash(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // Keeps 24 bits, which a float holds exactly; dividing by the largest such value makes both 0
    // and 1 reachable.
    return static_cast<float>(h & 0xffffff) / 16777215.0f;
}

// Smooth value noise in [0, 1] with cells `scale` pixels wide.
float Noise(float x, float y, float scaleX, float scaleY, uint32_t seed) {
    const float fx = x / scaleX, fy = y / scaleY;
    // Floor, unlike a plain cast, also rounds negative positions down, so tx and ty do not go
    // negative.
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    float tx = fx - ix, ty = fy - iy;
    // Eases the fraction to a zero slope at both ends, so cell borders leave no creases: 0.25
    // becomes 0.0625 * 2.5 = 0.15625.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
    const float c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

Rgba Mix(Rgba a, Rgba b, float t) { return Rgba::Lerp(a, b, std::clamp(t, 0.0f, 1.0f)); }

// Leaves: blotchy clusters in four greens with a few bright leaf tips.
Rgba Leaves(int x, int y) {
    static constexpr Rgba deep = Rgba::Hex(0x1F6B3A), dark = Rgba::Hex(0x2E8B45), mid = Rgba::Hex(0x43A853),
                          light = Rgba::Hex(0x6CC265), tip = Rgba::Hex(0xB4E07A);
    // The weights add up to 1, so n stays within 0 to 1. Broad blotches dominate and the finest
    // layer adds only texture.
    const float n = 0.6f * Noise(x, y, 14, 12, 1) + 0.3f * Noise(x, y, 5, 5, 2) + 0.1f * Noise(x, y, 2, 2, 3);
    // Each band is stretched to a full blend and meets its neighbour at a shared colour, so no
    // step shows. n = 0.5 gives 0.12 / 0.24, halfway from dark to mid.
    Rgba c = n < 0.38f ? Mix(deep, dark, n / 0.38f)
           : n < 0.62f ? Mix(dark, mid, (n - 0.38f) / 0.24f)
                       : Mix(mid, light, (n - 0.62f) / 0.38f);
    if (Hash(x, y, 7) > 0.985f && n > 0.5f) c = tip;
    return c;
}

// Bark: browns with vertical grain.
Rgba Bark(int x, int y, float across) {
    static constexpr Rgba dark = Rgba::Hex(0x4E342E), mid = Rgba::Hex(0x795548), light = Rgba::Hex(0x9C7A5B);
    // Noise cells 2.5 wide and 22 tall stretch the grain along the trunk.
    const float grain = 0.7f * Noise(x, y, 2.5f, 22, 11) + 0.3f * Noise(x, y, 6, 6, 12);
    Rgba c = grain < 0.5f ? Mix(dark, mid, grain * 2) : Mix(mid, light, (grain - 0.5f) * 2);
    // Rounded trunk: darker at the sides.
    return Mix(c, dark, std::pow(std::abs(across), 3.0f) * 0.7f);
}

// Distance from p to the segment a-b, and where along it p falls (0..1).
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by, float& t) {
    const float vx = bx - ax, vy = by - ay;
    const float len2 = vx * vx + vy * vy;
    // Clamping measures points beyond an end to that end, which rounds the limb's tips. A
    // zero-length segment takes t = 0 instead of dividing by zero.
    t = len2 > 0 ? std::clamp(((px - ax) * vx + (py - ay) * vy) / len2, 0.0f, 1.0f) : 0.0f;
    const float dx = px - (ax + vx * t), dy = py - (ay + vy * t);
    return std::sqrt(dx * dx + dy * dy);
}

// The trunk and its branches in fractions of the picture; the half width
// across shrinks toward the branch tips. True on the wood, with the signed
// position across the limb (-1..1).
bool OnWood(float u, float v, float aspect, float& across) {
    // End points are fractions of the picture's width and height; w0 and w1 are the half widths at
    // the two ends, in picture widths.
    struct Limb {
        float ax, ay, bx, by, w0, w1;
    };
    static const Limb limbs[] = {
        {0.50f, 0.00f, 0.50f, 0.52f, 0.085f, 0.050f},  // trunk
        {0.50f, 0.30f, 0.24f, 0.58f, 0.040f, 0.016f},  // left branch
        {0.50f, 0.38f, 0.78f, 0.66f, 0.036f, 0.014f},  // right branch
        {0.50f, 0.50f, 0.40f, 0.80f, 0.030f, 0.010f},  // top left
        {0.50f, 0.48f, 0.62f, 0.84f, 0.028f, 0.010f},  // top right
    };
    // Roots flare at the foot.
    const float flare = v < 0.06f ? (0.06f - v) * 1.4f : 0.0f;
    bool found = false;
    float best = 0;
    for (const Limb& l : limbs) {
        float t;
        // Heights are multiplied by aspect so both axes count in picture widths; otherwise a
        // limb's thickness would depend on its direction in a picture that is not square.
        const float d = SegmentDistance(u, v * aspect, l.ax, l.ay * aspect, l.bx, l.by * aspect, t);
        // The flare goes to the trunk alone: at v = 0 it adds 0.084 to 0.085, about doubling the
        // foot.
        const float half = l.w0 + (l.w1 - l.w0) * t + (&l == &limbs[0] ? flare : 0.0f);
        if (d <= half) {
            const float side = (u - (l.ax + (l.bx - l.ax) * t)) >= 0 ? 1.0f : -1.0f;
            const float a = side * d / half;
            // Where limbs overlap, the one whose centre line is relatively nearest wins, so no
            // limb's dark edge cuts across a junction.
            if (!found || std::abs(a) < std::abs(best)) best = a;
            found = true;
        }
    }
    across = best;
    return found;
}

// Soil: dark earth with a few pebbles.
Rgba Soil(int x, int y) {
    static constexpr Rgba deep = Rgba::Hex(0x2B1B14), mid = Rgba::Hex(0x3E2A1E), light = Rgba::Hex(0x5A3F2C),
                          pebble = Rgba::Hex(0x8C7B6B);
    const float n = 0.6f * Noise(x, y, 9, 7, 21) + 0.4f * Noise(x, y, 3, 3, 22);
    Rgba c = n < 0.5f ? Mix(deep, mid, n * 2) : Mix(mid, light, (n - 0.5f) * 2);
    // Halving the coordinates makes each pebble 2 x 2 pixels.
    if (Hash(x / 2, y / 2, 23) > 0.992f) c = pebble;
    return c;
}

// Roots: pale, twisting strands that spread from the top down through the soil.
bool OnRoot(float u, float v, float aspect, float& across) {
    struct Limb {
        float ax, ay, bx, by, w0, w1;
    };
    static const Limb limbs[] = {
        {0.50f, 1.00f, 0.48f, 0.62f, 0.060f, 0.030f},  // tap root
        {0.48f, 0.62f, 0.52f, 0.22f, 0.030f, 0.008f},
        {0.50f, 0.92f, 0.18f, 0.70f, 0.028f, 0.008f},
        {0.50f, 0.90f, 0.84f, 0.64f, 0.026f, 0.008f},
        {0.49f, 0.72f, 0.28f, 0.40f, 0.020f, 0.006f},
        {0.49f, 0.70f, 0.74f, 0.36f, 0.020f, 0.006f},
        {0.28f, 0.78f, 0.08f, 0.52f, 0.012f, 0.004f},
        {0.76f, 0.73f, 0.95f, 0.46f, 0.012f, 0.004f},
        {0.51f, 0.42f, 0.36f, 0.10f, 0.012f, 0.004f},
    };
    bool found = false;
    float best = 0;
    for (const Limb& l : limbs) {
        float t;
        // A little wobble so the strands twist.
        const float wobble = 0.012f * std::sin(v * 40.0f + l.ax * 17.0f);
        // The wobble shifts the sample by at most 0.012 of the width. l.ax sets its phase, so
        // strands starting at different places bend differently.
        const float d = SegmentDistance(u + wobble, v * aspect, l.ax, l.ay * aspect, l.bx, l.by * aspect, t);
        const float half = l.w0 + (l.w1 - l.w0) * t;
        if (d <= half) {
            // Unsigned, unlike in OnWood, because Root only squares it.
            const float a = d / half;
            if (!found || a < best) best = a;
            found = true;
        }
    }
    across = best;
    return found;
}

Rgba Root(int x, int y, float across) {
    static constexpr Rgba pale = Rgba::Hex(0xE0C08C), tan = Rgba::Hex(0xB98B57), shade = Rgba::Hex(0x7A5632);
    const float grain = Noise(x, y, 2, 9, 31);
    // Squaring keeps the middle pale: the shade weighs 0.2 halfway out and 0.8 at the edge.
    return Mix(Mix(pale, tan, grain), shade, across * across * 0.8f);
}

std::shared_ptr<Image> Picture(int width, int height, bool up) {
    auto image = std::make_shared<Image>(width, height);
    image->name = up ? "TreeUp" : "TreeDown";
    image->filterMode = FilterMode::Point;
    const float aspect = width > 0 ? static_cast<float>(height) / width : 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Samples pixel centres: with a width of 100, x = 0 gives u = 0.005.
            const float u = (x + 0.5f) / width, v = (y + 0.5f) / height;
            float across = 0;
            if (up) image->SetPixel(x, y, OnWood(u, v, aspect, across) ? Bark(x, y, across) : Leaves(x, y));
            else image->SetPixel(x, y, OnRoot(u, v, aspect, across) ? Root(x, y, across) : Soil(x, y));
        }
    image->Apply();
    return image;
}

}  // namespace

std::shared_ptr<Image> TreeUp(int width, int height) { return Picture(width, height, true); }
std::shared_ptr<Image> TreeDown(int width, int height) { return Picture(width, height, false); }

// Works with signed distances in pixels, negative inside a shape, and turns them into opacity to
// smooth the outline.
std::shared_ptr<Image> TreeIcon(int size, bool up) {
    auto image = std::make_shared<Image>(size, size);
    image->name = up ? "TreeUpIcon" : "TreeDownIcon";
    image->Fill(Rgba{0, 0, 0, 0});
    const float s = static_cast<float>(size);
    // -0.5 or less is fully covered, 0 is half covered, 0.5 or more is empty.
    auto coverage = [](float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); };  // d in pixels, < 0 inside
    static constexpr Rgba trunk = Rgba::Hex(0x795548), crown = Rgba::Hex(0x43A853), shine = Rgba::Hex(0x6CC265);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The down icon is the same tree with its rows read from the other end.
            const float px = x + 0.5f, py = (up ? y : size - 1 - y) + 0.5f;
            // Trunk: a rounded bar from the foot to the crown.
            const float tx = std::abs(px - s * 0.5f) - s * 0.07f;
            const float tyd = std::max(s * 0.12f - py, py - s * 0.55f);
            const float trunkD = std::max(tx, tyd);
            // Crown: three overlapping discs.
            auto disc = [&](float cx, float cy, float r) {
                return std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy)) - r;
            };
            // The smallest distance joins the discs into one shape without inner outlines.
            const float crownD = std::min({disc(s * 0.5f, s * 0.66f, s * 0.26f), disc(s * 0.32f, s * 0.52f, s * 0.18f),
                                           disc(s * 0.68f, s * 0.52f, s * 0.18f)});
            const float highlight = disc(s * 0.42f, s * 0.74f, s * 0.09f);
            Rgba c{0, 0, 0, 0};
            const float aTrunk = coverage(trunkD), aCrown = coverage(crownD);
            if (aTrunk > 0) c = Rgba{trunk.r, trunk.g, trunk.b, aTrunk};
            if (aCrown > 0) {
                Rgba leaf = Mix(crown, shine, coverage(highlight));
                c = Mix(c, Rgba{leaf.r, leaf.g, leaf.b, 1}, aCrown);
                // Trunk and crown overlap in one silhouette, so the larger coverage sets the
                // opacity.
                c.a = std::max(aTrunk, aCrown);
            }
            image->SetPixel(x, y, c);
        }
    image->Apply();
    return image;
}

}  // namespace sandsmash::TreePictures
