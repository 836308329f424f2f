/*
 * Keeps one raster per text and works out its world size from it.
 */
#include "engine/render/TextMesh.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace sandsmash {

const std::shared_ptr<Image>& TextMesh::Raster() {
    int px = std::clamp(fontSize, 4, 512);
    // The clamped size is compared, so 600 and 512 share a raster; colour and characterSize do not
    // cause a new one.
    if (text != rasterText_ || px != rasterSize_ || fontStyle != rasterStyle_ || alignment != rasterAlign_) {
        rasterText_ = text;
        rasterSize_ = px;
        rasterStyle_ = fontStyle;
        rasterAlign_ = alignment;
        raster_ = Fonts::Render(text, fontStyle, px, 0, alignment);
        lineHeight_ = std::max(1, Fonts::LineHeight(fontStyle, px));
        if (raster_) raster_->filterMode = FilterMode::Trilinear;
    }
    return raster_;
}

Vec2 TextMesh::LocalSize() {
    const auto& img = Raster();
    if (!img) return {};
    // Valid only after Raster() has set lineHeight_. With characterSize 1 and 80-pixel lines, an
    // image 160 pixels high is 2 units tall.
    float unit = characterSize / static_cast<float>(lineHeight_);
    return {img->width() * unit, img->height() * unit};
}

void TextMesh::DumpFields(nlohmann::json& out) const { out["text"] = text; }

}  // namespace sandsmash
