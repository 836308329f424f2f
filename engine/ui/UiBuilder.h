// Building screens: small factories for the common widgets in the house style
// (rounded, flat, soft shadows, DejaVu Sans), and the palette they use.
//
//   GameObject* canvas = ui::CreateCanvas("MenuCanvas");            // 1080 x 1920 reference
//   ui::CreateBackground(canvas, ui::Theme::bgTop, ui::Theme::bgBottom);
//   ui::Text* title = ui::CreateText(canvas, "Title", "SAND SMASH", 120, ui::Theme::white);
//   title->fontStyle = FontStyle::Bold;
//   title->rect().Place({0.5f, 1}, {0, -220}, {1000, 180});        // top centre
//   ui::Button* play = ui::CreateButton(canvas, "PlayButton", "PLAY");
//   play->rect().Place({0.5f, 0.5f}, {0, 0}, {620, 170});
//   play->onClick.AddListener([] { ... });
//
// Every object made here carries a RectTransform and sits on the "UI" layer.
// Names matter: replays click elements by name ("click PlayButton"), and the
// label of a button is its child "Text".
#pragma once

#include <functional>
#include <string>

#include "common/Color.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace sandsmash::ui {

// The palette: one deep ink, white panels, a violet primary, warm accents.
struct Theme {
    static constexpr Rgba ink = Rgba::Hex(0x2D2A4A);
    static constexpr Rgba inkSoft = Rgba::Hex(0x6E6A8E);
    static constexpr Rgba white = Rgba::Hex(0xFFFFFF);
    static constexpr Rgba panel = Rgba::Hex(0xFFFFFF);
    static constexpr Rgba panelAlt = Rgba::Hex(0xF1EEFB);
    static constexpr Rgba primary = Rgba::Hex(0x6C5CE7);
    static constexpr Rgba primaryDark = Rgba::Hex(0x4B3FC4);
    static constexpr Rgba accent = Rgba::Hex(0xFF7A45);
    static constexpr Rgba success = Rgba::Hex(0x2ECC8F);
    static constexpr Rgba danger = Rgba::Hex(0xFF5C70);
    static constexpr Rgba gold = Rgba::Hex(0xFFC542);
    static constexpr Rgba sky = Rgba::Hex(0x4FC3F7);
    static constexpr Rgba track = Rgba::Hex(0xE3DFF5);
    static constexpr Rgba backdrop = Rgba::Hex(0x1C1A30, 0.62f);
    static constexpr Rgba bgTop = Rgba::Hex(0x7F6CF2);
    static constexpr Rgba bgBottom = Rgba::Hex(0xC0B5FF);

    static constexpr float radius = 36;        // panels and cards
    static constexpr float shadow = 22;        // soft shadow width
    static constexpr int titleSize = 110;
    static constexpr int headingSize = 72;
    static constexpr int bodySize = 48;
    static constexpr int buttonTextSize = 60;
};

enum class ButtonStyle { Primary, Secondary, Accent, Success, Danger, Gold };

// A root canvas on its own object (scaling with the screen, matching width and height halfway).
GameObject* CreateCanvas(const std::string& name, int sortingOrder = 0);
// An empty UI object with a RectTransform stretched over its parent.
GameObject* CreateUiObject(GameObject* parent, const std::string& name);
// A flat colour (or sprite) image, centred, 200 x 200 until placed.
Image* CreateImage(GameObject* parent, const std::string& name, Rgba color, float cornerRadius = 0);
// A full-size image over the parent (modal backdrops, screen panels).
Image* CreatePanel(GameObject* parent, const std::string& name, Rgba color);
// A vertical two-colour gradient over the whole parent.
Image* CreateBackground(GameObject* parent, Rgba top, Rgba bottom);
// A rounded white card with a soft shadow.
Image* CreateCard(GameObject* parent, const std::string& name, Vec2 size);
Text* CreateText(GameObject* parent, const std::string& name, const std::string& text,
                 int fontSize = Theme::bodySize, Rgba color = Theme::ink,
                 TextAnchor alignment = TextAnchor::MiddleCenter);
// Whether a label's text breaks into lines at its box's width.
enum class Wrap { Off, AtBox };
// A one-line label (no wrapping), bold unless asked otherwise.
Text* Label(GameObject* parent, const std::string& name, const std::string& text, int size, Rgba color,
            bool bold = true);
// The same, placed: anchor, offset from it and box in one call; wrapped if asked.
Text* Label(GameObject* parent, const std::string& name, const std::string& text, int size,
            Rgba color, Vec2 anchor, Vec2 offset, Vec2 box, bool bold = true, bool shadow = false,
            Wrap wrap = Wrap::Off);
// A handler that calls call(*target) for as long as the target lives: a
// binding that outlives its component (a button, an ad callback) does nothing.
template <class T, class F>
std::function<void()> Call(Handle<T> target, F call) {
    return [target, call] {
        if (T* t = target.Get()) call(*t);
    };
}
template <class T, class F>
std::function<void()> Call(T* target, F call) {
    return Call(Handle<T>(target), std::move(call));
}
// Calls call(*target) on each click for as long as the target lives.
template <class T, class F>
void OnClick(Button* button, Handle<T> target, F call) {
    button->onClick.AddListener(Call(target, std::move(call)));
}
// A pill button with a bold label (child "Text"), 620 x 170 until placed.
Button* CreateButton(GameObject* parent, const std::string& name, const std::string& label,
                     ButtonStyle style = ButtonStyle::Primary);
// A round icon button: a coloured circle with a sprite (or a short label) inside.
Button* CreateIconButton(GameObject* parent, const std::string& name, std::shared_ptr<Sprite> icon,
                         ButtonStyle style = ButtonStyle::Secondary, float diameter = 150,
                         const std::string& label = "");
// Track, fill (child "Fill Area/Fill") and round handle (child "Handle Slide Area/Handle").
Slider* CreateSlider(GameObject* parent, const std::string& name, float minValue, float maxValue,
                     float value);
// A rounded track with a horizontal fill; returns the fill image (child "Fill").
Image* CreateBar(GameObject* parent, const std::string& name, Rgba fill, float amount);
// A ring gauge with a radial fill from the top, clockwise; returns the fill ring (child "Fill").
Image* CreateRadialGauge(GameObject* parent, const std::string& name, Rgba fill, float amount,
                         float diameter = 220, float thickness = 28);
// The colour of a button style.
Rgba StyleColor(ButtonStyle style);

}  // namespace sandsmash::ui
