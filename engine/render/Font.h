// Text rasterised with SDL_ttf and Debian's DejaVu Sans into images (white
// glyphs on transparent pixels; the drawing tints them). Used by the UI texts
// and the world-space TextMesh. Fonts are looked up in the asset folder, then in
// /usr/share/fonts/truetype/dejavu/; when neither has them, one log line says so
// and texts are measured as empty and not drawn.
#pragma once

#include <memory>
#include <string>

#include "common/Vec.h"
#include "engine/render/Image.h"

namespace sandsmash {

enum class FontStyle { Normal, Bold };
enum class TextAlign { Left, Center, Right };
enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight
};

namespace Fonts {

bool Available();
// Renders UTF-8 text. wrapWidth > 0 wraps lines at that many pixels; newlines
// always break. Null for empty text or when no font is available.
std::shared_ptr<Image> Render(const std::string& text, FontStyle style, int pixelSize,
                              int wrapWidth, TextAlign align);
// Size in pixels that Render would produce.
Vec2 Measure(const std::string& text, FontStyle style, int pixelSize, int wrapWidth);
int LineHeight(FontStyle style, int pixelSize);
// Closes the fonts (the program's end; tests may call it between cases).
void Shutdown();

}  // namespace Fonts
}  // namespace sandsmash
