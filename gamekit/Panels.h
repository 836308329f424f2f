// Screen pieces the games share, their game-specific parts as parameters.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/Color.h"
#include "common/Vec.h"
#include "engine/ui/UiBuilder.h"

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
// (kit::TimedHint, or a component of its own).
ui::Image* HintPill(GameObject* parent, const std::string& text, int textSize, Rgba color, float top, Vec2 size);

// The bar across the top of a game screen: the banner's room (ui::kBannerRoom),
// then `height` for the game's own controls. It spans the screen's width unless
// given a width of its own (centred, its ends past the screen's sides).
struct TopBarParts {
    Rgba color = Rgba::White();
    std::shared_ptr<Sprite> picture;  // over the colour (a gradient); none: flat
    float height = 0;                 // under the banner's room
    float cornerRadius = 0;
    float overhang = 0;               // how far it reaches above the screen, hiding its upper corners
    float width = 0;                  // 0: the screen's width
    float shadow = 0;
    Vec2 shadowOffset{0, -8};
    bool blocksTouches = true;
};
ui::Image* TopBar(GameObject* canvas, const TopBarParts& parts);

// The round button with the home picture; `home` runs on a press.
struct HomeButtonParts {
    Vec2 anchor{0, 1};
    Vec2 offset;
    float size = ui::kMinTouch;
    ui::ButtonStyle style = ui::ButtonStyle::Secondary;
    float shadow = -1;           // below 0: the icon button's own
    std::function<void()> home;  // bind through a handle (ui::Call)
    std::string name = "HomeButton";  // after the operation it calls
};
ui::Button* HomeButton(GameObject* parent, const HomeButtonParts& parts);

// The full-screen panel a result (won, lost, finished) sits on, optionally
// shading the game behind it. The caller fills it and hides it until the result.
struct ResultPanelParts {
    std::string name;
    Rgba shade = Rgba::Clear();    // alpha 0: no shade
    std::string shadeName;         // the shade's own object; empty: the panel itself shades
    bool shadeBlocksTouches = true;
};
GameObject* ResultPanel(GameObject* canvas, const ResultPanelParts& parts);

// A result card on such a panel, with its title: in a coloured band across the
// card's top when there is one, else on the card itself.
struct ResultCardParts {
    std::string name = "Card";
    Vec2 size;
    Vec2 offset;                  // from the panel's centre
    bool blocksTouches = true;    // false: a tap on it reaches the game (tap to retry)
    Rgba band = Rgba::Clear();    // alpha 0: no band
    float bandHeight = 0;
    std::string title;            // empty: none
    int titleSize = ui::Theme::headingSize;
    Rgba titleColor = ui::Theme::ink;
    Vec2 titleAnchor{0.5f, 1};
    Vec2 titleOffset;
    Vec2 titleBox;
    bool titleShadow = false;
};
ui::Image* ResultCard(GameObject* panel, const ResultCardParts& parts);

}  // namespace sandsmash::kit
