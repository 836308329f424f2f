// Drawn UI elements: Image (colour, sprite, rounded corners, rings, soft shadow,
// fill amount for bars and gauges) and Text (SDL_ttf, DejaVu Sans).
//
//   auto* bar = ui::CreateImage(parent, "Fill", Theme::success, 20);
//   bar->type = ui::Image::Type::Filled;
//   bar->fillMethod = ui::Image::FillMethod::Horizontal;
//   bar->fillAmount = 0.4f;
//
//   auto* label = ui::CreateText(parent, "Score", "0", 64);
//   label->text = "12";                      // re-rasterised when drawn next
//
// Graphics with raycastTarget set are what the pointer hits (see EventSystem);
// an invisible Image (alpha 0) still blocks, which makes touch areas. Images
// catch the pointer by default, texts do not (a label never steals a tap from
// what it sits on) unless raycastTarget is set.
#pragma once

#include <memory>
#include <string>

#include "common/Color.h"
#include "engine/core/Component.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/UiBatch.h"
#include "engine/ui/Canvas.h"

namespace sandsmash::ui {

struct DrawContext {
    float canvasScale = 1;  // screen pixels per UI unit of the root canvas
    float alpha = 1;        // canvas groups above
};

class Graphic : public Component {
public:
    Rgba color = Rgba::White();
    bool raycastTarget = true;
    // Multiplied into the colour by button and slider transitions.
    Rgba tint = Rgba::White();

    // The element's rectangle (added on first use when the object has none).
    RectTransform& rect();
    // An object left on the Default layer joins the "UI" layer.
    void Awake() override;
    Rgba DrawColor(float groupAlpha) const;

    // Appends the element's quads (called in draw order by the UI drawing).
    virtual void Populate(UiBatch& batch, const Affine2& toScreen, const RectF& rect,
                          const DrawContext& ctx) = 0;
};

class Image : public Graphic {
public:
    enum class Type { Simple, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };
    // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top.
    // Radial360: 0 bottom, 1 right, 2 top, 3 left.
    enum Origin { Left = 0, Right = 1, Bottom = 0, Top = 1 };

    std::shared_ptr<Sprite> sprite;  // null: a flat colour shape
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    float fillAmount = 1.0f;         // used when type is Filled
    bool fillClockwise = true;
    bool preserveAspect = false;
    float cornerRadius = 0;          // UI units; half the short side makes a pill or circle
    float ringWidth = 0;             // > 0: only a band this wide along the edge
    float shadowSize = 0;            // > 0: a soft drop shadow this wide
    Vec2 shadowOffset{0, -8};
    Rgba shadowColor{0.08f, 0.05f, 0.2f, 0.28f};

    void Populate(UiBatch& batch, const Affine2& toScreen, const RectF& rect,
                  const DrawContext& ctx) override;
    const char* TypeName() const override { return "Image"; }
    void DumpFields(nlohmann::json& out) const override;
};

using sandsmash::TextAnchor;

class Text : public Graphic {
public:
    std::string text;
    int fontSize = 48;               // UI units
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool wrap = true;                // wrap at the rectangle's width
    bool bestFit = false;            // shrink (down to minSize) until the text fits the rectangle
    int minSize = 12;
    bool shadow = false;             // a soft offset copy underneath
    Vec2 shadowOffset{0, -4};
    Rgba shadowColor{0.08f, 0.05f, 0.2f, 0.35f};

    Text() { raycastTarget = false; }

    // Size the text needs at its font size, UI units (wrapping at the rectangle's width).
    Vec2 preferredSize();
    // The pixel size it is drawn at on a canvas of that scale (best fit applied).
    int DrawnPixelSize(float canvasScale, const RectF& rect) const;

    void Populate(UiBatch& batch, const Affine2& toScreen, const RectF& rect,
                  const DrawContext& ctx) override;
    const char* TypeName() const override { return "Text"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    struct Raster {
        std::string text;
        int pixelSize = 0, wrapPixels = 0;
        FontStyle style = FontStyle::Normal;
        TextAlign align = TextAlign::Center;
        std::shared_ptr<sandsmash::Image> image;
    };
    const Raster& Rasterise(float canvasScale, const RectF& rect);
    Raster raster_;
};

}  // namespace sandsmash::ui
