// Text standing in the world (3D text): a label on a cup, a score over a tower.
// The glyphs are rasterised at fontSize pixels and one line stands
// characterSize world units tall; anchor picks which point of the text sits at
// the object's position.
#pragma once

#include <memory>
#include <string>

#include "common/Color.h"
#include "engine/core/Component.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"

namespace sandsmash {

class TextMesh : public Component {
public:
    std::string text;
    int fontSize = 64;
    float characterSize = 1.0f;
    Rgba color = Rgba::White();
    FontStyle fontStyle = FontStyle::Bold;
    TextAnchor anchor = TextAnchor::MiddleCenter;
    TextAlign alignment = TextAlign::Center;
    int sortingOrder = 0;

    // The rasterised text (re-made when the text or its style changed); null when empty.
    const std::shared_ptr<Image>& Raster();
    // World size of the text at scale 1.
    Vec2 LocalSize();

    const char* TypeName() const override { return "TextMesh"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    std::string rasterText_;
    int rasterSize_ = 0;
    FontStyle rasterStyle_ = FontStyle::Normal;
    TextAlign rasterAlign_ = TextAlign::Center;
    std::shared_ptr<Image> raster_;
    int lineHeight_ = 1;
};

}  // namespace sandsmash
