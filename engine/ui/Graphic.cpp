/*
 * Turns UI images and texts into quads for the UI batch. Populate gets a rectangle in UI units and
 * a transform to the screen. Both kinds of element take their colour from DrawColor and add
 * nothing once its alpha reaches zero. An image adds one quad, with a shadow quad before it if
 * asked; a text is first rendered to an image, which raster_ keeps until something it depends on
 * changes, and is then placed by its alignment.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/ui/UiRender.h"

namespace sandsmash::ui {

RectTransform& Graphic::rect() {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) rt = gameObject()->AddComponent<RectTransform>();
    return *rt;
}

void Graphic::Awake() {
    if (gameObject()->layer == LayerMask::kDefault) gameObject()->layer = LayerMask::kUI;
}

Rgba Graphic::DrawColor(float groupAlpha) const {
    // The factors multiply: colour alpha 0.5, tint alpha 0.6 and group alpha 0.5 give 0.15.
    return {color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a * groupAlpha};
}

// ---------------------------------------------------------------- Image

void Image::Populate(UiBatch& batch, const Affine2& m, const RectF& rectIn, const DrawContext& ctx) {
    RectF r = rectIn;
    // Both ratios divide by a height and the fitting divides by the sprite's ratio, so all four
    // sides must be positive; otherwise the rectangle is used as it is.
    if (preserveAspect && sprite && sprite->rect.width > 0 && sprite->rect.height > 0 && r.width > 0 &&
        r.height > 0) {
        float sa = sprite->rect.width / sprite->rect.height, ra = r.width / r.height;
        // A 200 x 100 sprite in a 100 x 100 rectangle has sa 2 and ra 1: the height becomes 50 and
        // y moves by 25. The offset needs the old height, so it is worked out first.
        if (sa > ra) {
            float h = r.width / sa;
            r.y += (r.height - h) * 0.5f;
            r.height = h;
        } else {
            float w = r.height * sa;
            r.x += (r.width - w) * 0.5f;
            r.width = w;
        }
    }
    Rgba c = DrawColor(ctx.alpha);
    if (c.a <= 0.0f) return;

    Vec2 axis = m.AxisScale();
    // Radius, ring and blur have no direction, so they share the smaller axis scale; the floor
    // keeps it above zero.
    float unitPx = std::max(1e-4f, std::min(axis.x, axis.y));
    float radius = std::min(cornerRadius, std::min(r.width, r.height) * 0.5f);

    if (shadowSize > 0 && shadowColor.a > 0) {
        // A shadow quad grown by its blur width, offset, under the shape.
        RectF s{r.x - shadowSize + shadowOffset.x, r.y - shadowSize + shadowOffset.y,
                r.width + 2 * shadowSize, r.height + 2 * shadowSize};
        UiQuad q = MakeQuad(m, s, {0, 0}, {1, 1});
        // The shape grows by half the blur width, the quad by all of it. At scale 1, a 200 wide
        // image with shadowSize 20 gets a 240 wide quad and a half size of 110, leaving 10 on each
        // side.
        q.halfSize = {r.width * 0.5f * axis.x + shadowSize * 0.5f * unitPx,
                      r.height * 0.5f * axis.y + shadowSize * 0.5f * unitPx};
        q.radius = (radius + shadowSize * 0.5f) * unitPx;
        q.softness = shadowSize * unitPx;
        // Zero must stay zero: adding the blur width would give a solid image a ring as its
        // shadow.
        q.ring = ringWidth > 0 ? (ringWidth + shadowSize) * unitPx : 0;
        q.color = shadowColor.WithAlpha(shadowColor.a * c.a);
        batch.AddQuad(q, nullptr);
    }

    Vec2 uvMin{0, 0}, uvMax{1, 1};
    std::shared_ptr<sandsmash::Image> image;
    if (sprite && sprite->image) {
        image = sprite->image;
        float iw = float(image->width()), ih = float(image->height());
        // The sprite's rect is in image pixels: x 64 and width 64 in a 256 wide image give 0.25 to
        // 0.5.
        uvMin = {sprite->rect.x / iw, sprite->rect.y / ih};
        uvMax = {(sprite->rect.x + sprite->rect.width) / iw, (sprite->rect.y + sprite->rect.height) / ih};
    }
    UiQuad q = MakeQuad(m, r, uvMin, uvMax);
    q.radius = radius * unitPx;
    q.ring = ringWidth * unitPx;
    q.softness = 1.0f;
    q.color = c;
    if (type == Type::Filled) {
        q.fillMethod = fillMethod == FillMethod::Horizontal ? 1 : fillMethod == FillMethod::Vertical ? 2 : 3;
        q.fillOrigin = fillOrigin;
        q.fillClockwise = fillClockwise;
        q.fillAmount = std::clamp(fillAmount, 0.0f, 1.0f);
        if (q.fillAmount <= 0.0f) return;
    }
    batch.AddQuad(q, image);
}

void Image::DumpFields(nlohmann::json& out) const {
    out["color"] = {color.r, color.g, color.b, color.a};
    out["fillAmount"] = fillAmount;
    if (type == Type::Filled) out["filled"] = true;
    if (sprite && sprite->image && !sprite->image->name.empty()) out["sprite"] = sprite->image->name;
}

// ---------------------------------------------------------------- Text

namespace {
TextAlign HorizontalOf(TextAnchor a) {
    switch (a) {
        case TextAnchor::UpperLeft:
        case TextAnchor::MiddleLeft:
        case TextAnchor::LowerLeft: return TextAlign::Left;
        case TextAnchor::UpperRight:
        case TextAnchor::MiddleRight:
        case TextAnchor::LowerRight: return TextAlign::Right;
        default: return TextAlign::Center;
    }
}
int VerticalOf(TextAnchor a) {  // 0 top, 1 middle, 2 bottom
    switch (a) {
        case TextAnchor::UpperLeft:
        case TextAnchor::UpperCenter:
        case TextAnchor::UpperRight: return 0;
        case TextAnchor::LowerLeft:
        case TextAnchor::LowerCenter:
        case TextAnchor::LowerRight: return 2;
        default: return 1;
    }
}
}  // namespace

int Text::DrawnPixelSize(float canvasScale, const RectF& r) const {
    int px = std::max(1, static_cast<int>(std::lround(fontSize * canvasScale)));
    if (bestFit) {
        const int wrapPx = wrap ? std::max(1, static_cast<int>(r.width * canvasScale)) : 0;
        int minPx = std::max(1, static_cast<int>(std::lround(minSize * canvasScale)));
        float maxW = r.width * canvasScale + 0.5f, maxH = r.height * canvasScale + 0.5f;
        // Each step takes off about 8 percent and rounds down (48, 44, 40, 36), so the loop ends.
        // It stops at minPx without measuring, so the text may still overflow there.
        while (px > minPx) {
            Vec2 s = Fonts::Measure(text, fontStyle, px, wrapPx);
            if (s.x <= maxW && s.y <= maxH) break;
            px = std::max(minPx, static_cast<int>(px * 0.92f));
        }
    }
    return px;
}

const Text::Raster& Text::Rasterise(float canvasScale, const RectF& r) {
    const int px = DrawnPixelSize(canvasScale, r);
    int wrapPx = wrap ? std::max(1, static_cast<int>(r.width * canvasScale)) : 0;
    TextAlign align = HorizontalOf(alignment);
    // Everything passed to Fonts::Render is compared, so a new input to it needs a check here too.
    // Colour is left out: fading or tinting reuses the image. A missing image for non-empty text
    // is tried again on the next draw.
    if (raster_.text != text || raster_.pixelSize != px || raster_.wrapPixels != wrapPx ||
        raster_.style != fontStyle || raster_.align != align || (!raster_.image && !text.empty())) {
        raster_.text = text;
        raster_.pixelSize = px;
        raster_.wrapPixels = wrapPx;
        raster_.style = fontStyle;
        raster_.align = align;
        raster_.image = Fonts::Render(text, fontStyle, px, wrapPx, align);
    }
    return raster_;
}

Vec2 Text::preferredSize() {
    Canvas* c = rect().canvas();
    float cs = c ? c->scaleFactor() : 1.0f;
    // Measures at the full font size, ignoring bestFit, in pixels as drawn; the division at the
    // end returns to UI units. Without a canvas the scale is 1.
    int px = std::max(1, static_cast<int>(std::lround(fontSize * cs)));
    RectF r = rect().rect();
    int wrapPx = wrap ? std::max(1, static_cast<int>(r.width * cs)) : 0;
    return Fonts::Measure(text, fontStyle, px, wrapPx) / cs;
}

void Text::Populate(UiBatch& batch, const Affine2& m, const RectF& r, const DrawContext& ctx) {
    if (text.empty()) return;
    Rgba c = DrawColor(ctx.alpha);
    if (c.a <= 0.0f) return;
    const Raster& ras = Rasterise(ctx.canvasScale, r);
    if (!ras.image) return;
    float w = ras.image->width() / ctx.canvasScale, h = ras.image->height() / ctx.canvasScale;
    TextAlign ha = HorizontalOf(alignment);
    int va = VerticalOf(alignment);
    float x = ha == TextAlign::Left ? r.x : ha == TextAlign::Right ? r.x + r.width - w : r.x + (r.width - w) * 0.5f;
    // y grows upwards, so top alignment adds the spare height: 100 high with 40 of text gives 60,
    // middle 30, bottom 0.
    float y = va == 0 ? r.y + r.height - h : va == 2 ? r.y : r.y + (r.height - h) * 0.5f;
    auto add = [&](Vec2 offset, Rgba color, float softness) {
        UiQuad q = MakeQuad(m, {x + offset.x, y + offset.y, w, h}, {0, 0}, {1, 1});
        q.halfSize = q.extent + Vec2{4, 4};  // larger than the quad: no shape clipping
        q.softness = softness;
        q.color = color;
        batch.AddQuad(q, ras.image);
    };
    // Added before the text so that it lies underneath; both quads share one raster.
    if (shadow && shadowColor.a > 0) add(shadowOffset, shadowColor.WithAlpha(shadowColor.a * c.a), 1);
    add({0, 0}, c, 1);
}

void Text::DumpFields(nlohmann::json& out) const {
    out["text"] = text;
    out["fontSize"] = fontSize;
}

}  // namespace sandsmash::ui
