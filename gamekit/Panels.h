// Screen pieces the games share, their game-specific parts as parameters.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/Color.h"
#include "common/Vec.h"

namespace sandsmash {
class GameObject;
class Sprite;
namespace ui {
class Image;
}
}  // namespace sandsmash

namespace sandsmash::kit {

// The panel that offers a video for more of something: a card with a badge and
// its icon, a title, a line of text, a watch button with a play sign and a
// close button. Built hidden; the caller shows it.
struct UnlockPanelParts {
    std::string panelName;        // the backdrop's name
    Rgba badgeColor;
    std::string iconName;         // the badge's picture
    std::shared_ptr<Sprite> icon;
    float iconInset = 34;         // the picture's margin inside the badge
    std::string title, body;
    std::string watchButtonName;  // "...Button", after the operation it calls
    std::function<void()> watch;  // bind through a handle (ui::Call)
    std::shared_ptr<Sprite> closeIcon;
    float closeShadow = -1;       // the close button's shadow; below 0 the button's own
};
GameObject* BuildUnlockPanel(GameObject* canvas, const UnlockPanelParts& parts);

// A rounded pill with a one-line text, for a hint: the caller decides when it goes
// (RemoveAfter, or a component of its own).
ui::Image* HintPill(GameObject* parent, const std::string& text, int textSize, Rgba color, float top, Vec2 size);

}  // namespace sandsmash::kit
