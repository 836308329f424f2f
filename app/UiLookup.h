// Finding a screen's UI elements from outside the game: a replay's "click
// NAME", and the browser test's hooks (app/WebHooks.cpp), which want the
// element's centre in the page's CSS pixels and the smallest control and text
// on show.
#pragma once

#include <string>

#include "common/Vec.h"

namespace sandsmash {

class Engine;
class GameObject;

// The first active object named `name` that sits under a canvas, or null.
GameObject* FindUiElement(Engine& engine, const std::string& name);

// A point in screen pixels (the drawing buffer, origin bottom left) as CSS
// pixels of the canvas element (origin top left), for a buffer of `buffer`
// pixels shown in a box of `css` CSS pixels.
Vec2 ScreenToCanvasCss(Vec2 screen, Vec2 buffer, Vec2 css);

// The smallest control a player can press (an enabled button or slider that is
// the topmost element at its centre) by its shorter side, and the smallest
// text on show (drawn size, best fit applied), in screen pixels. Names are
// empty when there is none.
struct UiMinimums {
    std::string control;
    float controlWidth = 0, controlHeight = 0;
    int controls = 0;
    std::string text;
    float textPixels = 0;
    int texts = 0;
};
UiMinimums MeasureUi(Engine& engine);

}  // namespace sandsmash
