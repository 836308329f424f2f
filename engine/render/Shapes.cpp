/*
 * Draws simple pictures on the CPU, mostly from signed distance fields. The public functions
 * describe a shape as a function from a point to its distance, and Rasterise turns that into
 * pixels with one-pixel soft edges; the gradient, the soft dot and the splat fill their pixels
 * directly. Distances combine by three rules: min(a, b) joins shapes, max(a, -b) cuts b out of a,
 * and subtracting a constant grows a shape and rounds its corners. Coordinates have y pointing up,
 * with row 0 at the bottom. No state is kept between calls.
 */
#include "engine/render/Shapes.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace sandsmash::Shapes {

namespace {

constexpr float kPi = 3.14159265358979f;

// Signed distances in the unit square (negative inside).
float Len(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

float CircleD(Vec2 p, Vec2 c, float r) { return Len(p - c) - r; }

// The radius lies within half, so rounding does not enlarge the box. With half {0.5, 0.3} and r
// 0.1, a point 0.5 to the right of the centre has q = {0.1, -0.2} and distance 0.1 + 0 - 0.1 = 0,
// exactly on the edge. The min term supplies the negative distance inside, where m is zero.
float BoxD(Vec2 p, Vec2 c, Vec2 half, float r) {
    Vec2 q{std::fabs(p.x - c.x) - half.x + r, std::fabs(p.y - c.y) - half.y + r};
    Vec2 m{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
    return Len(m) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

// Clamping h to the segment makes both ends round, so strokes that share an end point join without
// a notch. The 1e-9 floor turns a zero-length segment into a disc instead of dividing by zero.
float SegmentD(Vec2 p, Vec2 a, Vec2 b, float r) {
    Vec2 pa = p - a, ba = b - a;
    float h = std::clamp(Vec2::Dot(pa, ba) / std::max(1e-9f, Vec2::Dot(ba, ba)), 0.0f, 1.0f);
    return Len(pa - ba * h) - r;
}

// Needs at least one vertex, since v[0] is read at once; callers pass three or more. Works on
// squared distances and takes a single root at the end. Starting j at the last vertex closes the
// outline.
float PolygonD(Vec2 p, const std::vector<Vec2>& v) {
    float d = Vec2::Dot(p - v[0], p - v[0]);
    float s = 1;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        Vec2 e = v[j] - v[i], w = p - v[i];
        float h = std::clamp(Vec2::Dot(w, e) / std::max(1e-9f, Vec2::Dot(e, e)), 0.0f, 1.0f);
        Vec2 b = w - e * h;
        d = std::min(d, Vec2::Dot(b, b));
        // Even-odd test: the sign flips for each edge that a ray from p towards +x crosses, so
        // concave outlines and either winding work. Pairing >= with < counts a vertex exactly at
        // the ray's height once for two edges passing through it, not twice.
        bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

// The thickness is the full width, centred on r: r 0.3 with thickness 0.11 covers radii 0.245 to
// 0.355.
float RingD(Vec2 p, Vec2 c, float r, float thickness) { return std::fabs(Len(p - c) - r) - thickness * 0.5f; }

// Positive angles turn counter-clockwise, as y points up.
Vec2 RotateAbout(Vec2 p, Vec2 c, float radians) {
    float cs = std::cos(radians), sn = std::sin(radians);
    Vec2 d = p - c;
    return {c.x + d.x * cs - d.y * sn, c.y + d.x * sn + d.y * cs};
}

// Outer and inner vertices alternate, starting with an outer one straight up. Five points give ten
// vertices, 36 degrees apart.
std::vector<Vec2> StarPoints(Vec2 c, float outer, float inner, int points) {
    std::vector<Vec2> pts;
    for (int i = 0; i < points * 2; ++i) {
        float a = kPi / 2 + i * kPi / points;
        float r = (i % 2 == 0) ? outer : inner;
        pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return pts;
}

// Rasterises a distance field given in unit-square coordinates.
std::shared_ptr<Image> Rasterise(int w, int h, Rgba color, const std::function<float(Vec2)>& dist) {
    auto img = std::make_shared<Image>(w, h);
    w = img->width();  // 1x1 when beyond the image limits
    h = img->height();
    img->filterMode = FilterMode::Bilinear;
    img->wrapMode = WrapMode::Clamp;
    // The shorter side spans 0 to 1 and the longer one runs past 1, so shapes keep their
    // proportions: in a 200 x 100 image x reaches 2. Callers with non-square images must build
    // their shapes in this space.
    float scale = static_cast<float>(std::min(w, h));
    auto& px = img->mutablePixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Vec2 p{(x + 0.5f) / scale, (y + 0.5f) / scale};
            // Back to pixels, so the edge ramp is one pixel wide at any image size. A pixel centre
            // on the edge gets cover 0.5, and one half a pixel or more inside gets 1.
            float d = dist(p) * scale;
            float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
            // Transparent pixels keep the colour so filtering leaves no dark fringe.
            Rgba c = color.WithAlpha(color.a * cover);
            px[static_cast<size_t>(y) * w + x] = Rgba8::From(c);
        }
    return img;
}

}  // namespace

std::shared_ptr<Image> VerticalGradient(Rgba top, Rgba bottom, int height) {
    // Two rows at least, or the division by height - 1 below would be by zero.
    height = std::max(2, height);
    auto img = std::make_shared<Image>(4, height);
    img->name = "gradient";
    img->filterMode = FilterMode::Bilinear;
    img->wrapMode = WrapMode::Clamp;
    for (int y = 0; y < height; ++y) {
        // Row 0 is the bottom of the picture, so the blend starts from the bottom colour.
        Rgba c = Rgba::Lerp(bottom, top, static_cast<float>(y) / static_cast<float>(height - 1));
        for (int x = 0; x < 4; ++x) img->SetPixel(x, y, c);
    }
    return img;
}

std::shared_ptr<Image> Circle(int size, Rgba color) {
    // The small inset leaves room for the soft edge: at size 128 the radius is 63.5 pixels, half a
    // pixel short of the border.
    auto img = Rasterise(size, size, color, [](Vec2 p) { return CircleD(p, {0.5f, 0.5f}, 0.5f - 0.5f / 128); });
    img->name = "circle";
    return img;
}

std::shared_ptr<Image> Ring(int size, float thickness, Rgba color) {
    // The thickness comes in pixels and becomes a fraction of the size. Half of it is taken off
    // the radius below, so the outer edge stays at 0.496 whatever the thickness.
    float t = thickness / static_cast<float>(std::max(1, size));
    auto img = Rasterise(size, size, color, [t](Vec2 p) { return RingD(p, {0.5f, 0.5f}, 0.5f - t * 0.5f - 0.004f, t); });
    img->name = "ring";
    return img;
}

std::shared_ptr<Image> RoundedRect(int width, int height, float radius, Rgba color) {
    float s = static_cast<float>(std::min(width, height));
    Vec2 half{width / s * 0.5f, height / s * 0.5f};
    // The radius cannot exceed the shorter half side. For 200 x 100, half is {1, 0.5}: radius 20
    // becomes 0.2, while radius 80 is held at 0.5 and gives a pill. The box itself is drawn half a
    // pixel smaller on each side to fit the soft edge.
    float r = std::min(radius / s, std::min(half.x, half.y));
    auto img = Rasterise(width, height, color, [=](Vec2 p) { return BoxD(p, half, half - Vec2{0.5f / s, 0.5f / s}, r); });
    img->name = "roundedRect";
    return img;
}

std::shared_ptr<Image> Star(int size, int points, float innerRatio, Rgba color) {
    // Fewer than three points would enclose no area. With five, the vertices span y from about
    // 0.09 to 0.94, and the 0.01 growth below rounds the tips.
    auto pts = StarPoints({0.5f, 0.47f}, 0.47f, 0.47f * innerRatio, std::max(3, points));
    auto img = Rasterise(size, size, color, [pts](Vec2 p) { return PolygonD(p, pts) - 0.01f; });
    img->name = "star";
    return img;
}

std::shared_ptr<Image> Polygon(int width, int height, const std::vector<Vec2>& points, Rgba color) {
    float s = static_cast<float>(std::min(width, height));
    std::vector<Vec2> pts;
    // Turns fractions of each side into the space Rasterise samples, where the shorter side is 1:
    // in a 200 x 100 image {1, 1} becomes {2, 1}.
    for (Vec2 p : points) pts.push_back({p.x * width / s, p.y * height / s});
    // Checked before drawing, because PolygonD reads the first vertex without looking at the
    // count.
    if (pts.size() < 3) return std::make_shared<Image>(width, height);
    auto img = Rasterise(width, height, color, [pts](Vec2 p) { return PolygonD(p, pts); });
    img->name = "polygon";
    return img;
}

std::shared_ptr<Image> SoftDot(int size) {
    auto img = std::make_shared<Image>(size, size);
    img->name = "softDot";
    img->filterMode = FilterMode::Bilinear;
    img->wrapMode = WrapMode::Clamp;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
            // Held at 1 so the corners, which lie beyond the circle, get alpha 0 rather than a
            // negative falloff.
            float r = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            float a = 1 - r;
            // A smoothstep falloff, flat at the centre and at the rim, so the dot shows no visible
            // border; halfway out, alpha is 0.5.
            img->SetPixel(x, y, {1, 1, 1, a * a * (3 - 2 * a)});
        }
    return img;
}

std::shared_ptr<Image> Splat(int size, uint32_t seed) {
    auto img = std::make_shared<Image>(size, size);
    img->name = "splat";
    img->filterMode = FilterMode::Bilinear;
    img->wrapMode = WrapMode::Clamp;
    // A small local generator: the picture must not move the game's random sequence.
    uint32_t state = seed * 747796405u + 2891336453u;
    // Yields values from 0 up to but not including 1. The top 24 bits fit a float exactly, and
    // unsigned overflow wraps by definition. Every call advances the state, so adding or
    // reordering calls changes the picture for every seed.
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    float lobes[6], phase[6];
    for (int k = 0; k < 6; ++k) {
        lobes[k] = 0.02f + 0.05f * next();
        phase[k] = next() * 6.2831853f;
    }
    struct Drop {
        Vec2 c;
        float r;
    } drops[7];
    for (auto& d : drops) {
        float a = next() * 6.2831853f, dist = 0.36f + 0.1f * next();
        d = {{0.5f + std::cos(a) * dist, 0.5f + std::sin(a) * dist}, 0.015f + 0.03f * next()};
    }
    float aa = 1.5f / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Vec2 p{(x + 0.5f) / size, (y + 0.5f) / size};
            Vec2 q = p - Vec2{0.5f, 0.5f};
            float ang = std::atan2(q.y, q.x);
            float radius = 0.27f;
            // Whole-number frequencies, 2 to 7, make the outline meet itself where the angle jumps
            // from pi to -pi; a fractional one would leave a step there.
            for (int k = 0; k < 6; ++k) radius += lobes[k] * std::sin(ang * float(k + 2) + phase[k]);
            float d = q.Length() - radius;
            for (auto& dr : drops) d = std::min(d, (p - dr.c).Length() - dr.r);
            // The edge ramp is 1.5 pixels wide: at size 100 alpha falls from 1 to 0 as d goes from
            // -0.0075 to 0.0075.
            float a = std::clamp(0.5f - d / aa, 0.0f, 1.0f);
            img->SetPixel(x, y, {1, 1, 1, a});
        }
    return img;
}

std::shared_ptr<Image> Icon(IconKind kind, int size, Rgba color) {
    const Vec2 c{0.5f, 0.5f};
    // Each case must set this. A new IconKind without a case leaves it empty, and calling it in
    // Rasterise throws std::bad_function_call.
    std::function<float(Vec2)> d;
    auto speaker = [](Vec2 p) {
        float body = BoxD(p, {0.24f, 0.5f}, {0.08f, 0.11f}, 0.02f);
        float cone = PolygonD(p, {{0.26f, 0.39f}, {0.48f, 0.2f}, {0.48f, 0.8f}, {0.26f, 0.61f}}) - 0.01f;
        return std::min(body, cone);
    };
    switch (kind) {
        case IconKind::Play:
            d = [](Vec2 p) { return PolygonD(p, {{0.3f, 0.2f}, {0.3f, 0.8f}, {0.82f, 0.5f}}) - 0.03f; };
            break;
        case IconKind::Pause:
            d = [](Vec2 p) {
                return std::min(BoxD(p, {0.35f, 0.5f}, {0.09f, 0.3f}, 0.04f), BoxD(p, {0.65f, 0.5f}, {0.09f, 0.3f}, 0.04f));
            };
            break;
        case IconKind::Home:
            d = [](Vec2 p) {
                float roof = PolygonD(p, {{0.1f, 0.52f}, {0.5f, 0.9f}, {0.9f, 0.52f}}) - 0.02f;
                float body = BoxD(p, {0.5f, 0.34f}, {0.27f, 0.22f}, 0.04f);
                // Reaches down to 0.10, below the body's floor at 0.12, so the cut opens through
                // the bottom edge.
                float door = BoxD(p, {0.5f, 0.22f}, {0.08f, 0.12f}, 0.03f);
                return std::max(std::min(roof, body), -door);
            };
            break;
        case IconKind::Restart:
            d = [c](Vec2 p) {
                float ring = RingD(p, c, 0.3f, 0.11f);
                // A wedge from the centre, covering about 17 to 57 degrees, that removes part of
                // the ring. Its far corners lie outside the picture so that it cuts the full
                // thickness.
                float gap = PolygonD(p, {c, {1.2f, 0.72f}, {0.95f, 1.2f}});
                float arc = std::max(ring, -gap);
                // The arrow head sits at 20 degrees, just inside the gap: n points outwards across
                // the ring and t along it counter-clockwise, so the tip reaches into the opening.
                float a = 20 * kPi / 180;
                Vec2 n{std::cos(a), std::sin(a)}, t{-std::sin(a), std::cos(a)};
                Vec2 at = c + n * 0.3f;
                float head = PolygonD(p, {at + n * 0.15f, at + t * 0.17f, at - n * 0.15f});
                return std::min(arc, head);
            };
            break;
        case IconKind::Settings:
            d = [c](Vec2 p) {
                float g = CircleD(p, c, 0.27f);
                for (int i = 0; i < 8; ++i) {
                    // Turning the point back by each tooth's angle lets one upright box serve for
                    // all eight teeth. The box starts at radius 0.2, inside the 0.27 disc, so the
                    // teeth join it.
                    Vec2 q = RotateAbout(p, c, -i * kPi / 4);
                    g = std::min(g, BoxD(q, {0.5f, 0.8f}, {0.075f, 0.1f}, 0.03f));
                }
                return std::max(g, -CircleD(p, c, 0.11f));
            };
            break;
        case IconKind::SoundOn:
            d = [speaker](Vec2 p) {
                // The term 0.56 - p.x is negative to the right of x = 0.56, so max keeps just that
                // side of the ring as a sound wave.
                float w1 = std::max(RingD(p, {0.46f, 0.5f}, 0.17f, 0.07f), 0.56f - p.x);
                float w2 = std::max(RingD(p, {0.46f, 0.5f}, 0.32f, 0.07f), 0.6f - p.x);
                return std::min(speaker(p), std::min(w1, w2));
            };
            break;
        case IconKind::SoundOff:
            d = [speaker](Vec2 p) {
                float x = std::min(SegmentD(p, {0.6f, 0.37f}, {0.86f, 0.63f}, 0.05f),
                                   SegmentD(p, {0.6f, 0.63f}, {0.86f, 0.37f}, 0.05f));
                return std::min(speaker(p), x);
            };
            break;
        case IconKind::Close:
            d = [](Vec2 p) {
                return std::min(SegmentD(p, {0.26f, 0.26f}, {0.74f, 0.74f}, 0.07f),
                                SegmentD(p, {0.26f, 0.74f}, {0.74f, 0.26f}, 0.07f));
            };
            break;
        case IconKind::Check:
            d = [](Vec2 p) {
                return std::min(SegmentD(p, {0.22f, 0.52f}, {0.42f, 0.31f}, 0.075f),
                                SegmentD(p, {0.42f, 0.31f}, {0.8f, 0.72f}, 0.075f));
            };
            break;
        case IconKind::Lock:
            d = [](Vec2 p) {
                float body = BoxD(p, {0.5f, 0.34f}, {0.28f, 0.22f}, 0.06f);
                float shackle = std::max(RingD(p, {0.5f, 0.6f}, 0.17f, 0.08f), 0.58f - p.y);
                // The legs continue the half ring down into the body: they stand at 0.5 - 0.17 and
                // 0.5 + 0.17, and their radius is half the ring's thickness. Moving the ring means
                // moving them too.
                float legs = std::min(SegmentD(p, {0.33f, 0.5f}, {0.33f, 0.6f}, 0.04f),
                                      SegmentD(p, {0.67f, 0.5f}, {0.67f, 0.6f}, 0.04f));
                float hole = std::min(CircleD(p, {0.5f, 0.38f}, 0.055f), SegmentD(p, {0.5f, 0.36f}, {0.5f, 0.25f}, 0.025f));
                return std::max(std::min(body, std::min(shackle, legs)), -hole);
            };
            break;
        case IconKind::Star: {
            auto pts = StarPoints({0.5f, 0.47f}, 0.44f, 0.2f, 5);
            // The vertices are captured by copy, since pts goes out of scope before Rasterise
            // calls this.
            d = [pts](Vec2 p) { return PolygonD(p, pts) - 0.02f; };
            break;
        }
        case IconKind::Heart:
            d = [](Vec2 p) {
                float l = CircleD(p, {0.34f, 0.6f}, 0.2f), r = CircleD(p, {0.66f, 0.6f}, 0.2f);
                // Fills the space between and below the two discs. Its top vertex lies inside both
                // of them, about 0.16 from each centre, so no hole remains.
                float v = PolygonD(p, {{0.155f, 0.53f}, {0.5f, 0.14f}, {0.845f, 0.53f}, {0.5f, 0.62f}}) - 0.01f;
                return std::min(std::min(l, r), v);
            };
            break;
        case IconKind::Coin:
            d = [c](Vec2 p) {
                float disc = CircleD(p, c, 0.42f);
                float rim = RingD(p, c, 0.31f, 0.05f);
                float bar = BoxD(p, c, {0.06f, 0.16f}, 0.03f);
                return std::max(disc, -std::min(rim, bar));
            };
            break;
        case IconKind::Plus:
            d = [c](Vec2 p) {
                return std::min(BoxD(p, c, {0.08f, 0.3f}, 0.04f), BoxD(p, c, {0.3f, 0.08f}, 0.04f));
            };
            break;
        case IconKind::Back:
            d = [](Vec2 p) {
                return std::min(SegmentD(p, {0.6f, 0.78f}, {0.34f, 0.5f}, 0.08f),
                                SegmentD(p, {0.34f, 0.5f}, {0.6f, 0.22f}, 0.08f));
            };
            break;
        case IconKind::Next:
            d = [](Vec2 p) {
                return std::min(SegmentD(p, {0.4f, 0.78f}, {0.66f, 0.5f}, 0.08f),
                                SegmentD(p, {0.66f, 0.5f}, {0.4f, 0.22f}, 0.08f));
            };
            break;
        case IconKind::Gift:
            d = [](Vec2 p) {
                float body = BoxD(p, {0.5f, 0.33f}, {0.28f, 0.2f}, 0.03f);
                float lid = BoxD(p, {0.5f, 0.59f}, {0.34f, 0.07f}, 0.03f);
                float ribbon = BoxD(p, {0.5f, 0.45f}, {0.035f, 0.4f}, 0.0f);
                float bow = std::min(RingD(p, {0.4f, 0.75f}, 0.07f, 0.04f), RingD(p, {0.6f, 0.75f}, 0.07f, 0.04f));
                // The bow is added after the ribbon is cut out; its rings overlap the ribbon's
                // strip and would otherwise lose their inner edges.
                return std::min(std::max(std::min(body, lid), -ribbon), bow);
            };
            break;
        case IconKind::Sad:
            // A face disc with its eyes and frown cut out, as the coin's rim is.
            d = [c](Vec2 p) {
                float disc = CircleD(p, c, 0.44f);
                float eyes = std::min(CircleD(p, {0.35f, 0.56f}, 0.075f), CircleD(p, {0.65f, 0.56f}, 0.075f));
                float brows = std::min(SegmentD(p, {0.26f, 0.7f}, {0.41f, 0.76f}, 0.032f),
                                       SegmentD(p, {0.59f, 0.76f}, {0.74f, 0.7f}, 0.032f));
                const Vec2 m{0.5f, 0.13f};
                const float r = 0.21f, cut = 0.26f, half = 0.04f;
                // Half the distance between the frown's ends, where the circle of radius r crosses
                // y = cut: sqrt(0.0441 - 0.0169) is about 0.165. The discs below round those ends.
                // r must stay larger than cut - m.y, or the root is not a number.
                const float dx = std::sqrt(r * r - (cut - m.y) * (cut - m.y));
                float frown = std::max(RingD(p, m, r, half * 2), cut - p.y);
                frown = std::min(frown, std::min(CircleD(p, {m.x - dx, cut}, half), CircleD(p, {m.x + dx, cut}, half)));
                return std::max(disc, -std::min(std::min(eyes, brows), frown));
            };
            break;
    }
    auto img = Rasterise(size, size, color, d);
    img->name = "icon";
    return img;
}

std::shared_ptr<Sprite> SpriteOf(std::shared_ptr<Image> image, float pixelsPerUnit, Vec2 pivot) {
    // The size is read before the image is moved away in the next statement; the image must not be
    // null.
    RectF r{0, 0, static_cast<float>(image->width()), static_cast<float>(image->height())};
    return Sprite::Create(std::move(image), r, pivot, pixelsPerUnit);
}

}  // namespace sandsmash::Shapes
