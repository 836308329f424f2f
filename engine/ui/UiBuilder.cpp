/*
 * Assembles widgets as small trees of GameObjects. NewUiObject makes the bare object, CreateImage
 * and CreateText put a graphic on it with a starting size, and the larger factories combine those
 * and then adjust size, shadow and fill. Each returns the part a caller is likely to change, which
 * for a bar or gauge is the fill and not the track around it. Decorative images inside buttons,
 * sliders and gauges have raycastTarget switched off, so the pointer hits the graphic beneath
 * them.
 */
#include "engine/ui/UiBuilder.h"

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/render/Shapes.h"

namespace sandsmash::ui {

Rgba StyleColor(ButtonStyle style) {
    switch (style) {
        case ButtonStyle::Primary: return Theme::primary;
        case ButtonStyle::Secondary: return Theme::white;
        case ButtonStyle::Accent: return Theme::accent;
        case ButtonStyle::Success: return Theme::success;
        case ButtonStyle::Danger: return Theme::danger;
        case ButtonStyle::Gold: return Theme::gold;
    }
    // Reached only by a value outside the enum. With no default in the switch, compilers can warn
    // when a new style has no case.
    return Theme::primary;
}

namespace {

GameObject* NewUiObject(GameObject* parent, const std::string& name) {
    GameObject* go = GameObject::Create(name, parent);
    go->layer = LayerMask::kUI;
    // Added at once, because the factories below use GetComponent<RectTransform>() without a null
    // check.
    go->AddComponent<RectTransform>();
    return go;
}

Rgba LabelColorFor(ButtonStyle style) {
    return style == ButtonStyle::Secondary || style == ButtonStyle::Gold ? Theme::ink : Theme::white;
}

}  // namespace

GameObject* CreateCanvas(const std::string& name, int sortingOrder) {
    GameObject* go = GameObject::Create(name);
    go->layer = LayerMask::kUI;
    go->AddComponent<RectTransform>();
    auto* c = go->AddComponent<Canvas>();
    c->scaleMode = Canvas::ScaleMode::FitPortrait;
    c->sortingOrder = sortingOrder;
    return go;
}

GameObject* CreateUiObject(GameObject* parent, const std::string& name) {
    GameObject* go = NewUiObject(parent, name);
    go->GetComponent<RectTransform>()->Stretch();
    return go;
}

Image* CreateImage(GameObject* parent, const std::string& name, Rgba color, float cornerRadius) {
    GameObject* go = NewUiObject(parent, name);
    go->GetComponent<RectTransform>()->sizeDelta = {200, 200};
    auto* img = go->AddComponent<Image>();
    img->color = color;
    img->cornerRadius = cornerRadius;
    return img;
}

Image* CreatePanel(GameObject* parent, const std::string& name, Rgba color) {
    Image* img = CreateImage(parent, name, color, 0);
    img->rect().Stretch();
    return img;
}

Image* CreateBackground(GameObject* parent, Rgba top, Rgba bottom) {
    Image* img = CreatePanel(parent, "Background", Rgba::White());
    img->sprite = Shapes::SpriteOf(Shapes::VerticalGradient(top, bottom));
    return img;
}

Image* CreateCard(GameObject* parent, const std::string& name, Vec2 size) {
    Image* img = CreateImage(parent, name, Theme::panel, Theme::radius);
    img->rect().Size(size.x, size.y);
    img->shadowSize = Theme::shadow;
    return img;
}

Text* Label(GameObject* parent, const std::string& name, const std::string& text, int size, Rgba color,
            bool bold) {
    Text* t = CreateText(parent, name, text, size, color);
    t->fontStyle = bold ? FontStyle::Bold : FontStyle::Normal;
    t->wrap = false;
    return t;
}

Text* Label(GameObject* parent, const std::string& name, const std::string& text, int size,
            Rgba color, Vec2 anchor, Vec2 offset, Vec2 box, bool bold, bool shadow, Wrap wrap) {
    Text* t = Label(parent, name, text, size, color, bold);
    t->shadow = shadow;
    // Must follow the call above, which has just switched wrapping off.
    t->wrap = wrap == Wrap::AtBox;
    t->rect().Place(anchor, offset, box);
    return t;
}

Text* CreateText(GameObject* parent, const std::string& name, const std::string& text, int fontSize,
                 Rgba color, TextAnchor alignment) {
    GameObject* go = NewUiObject(parent, name);
    go->GetComponent<RectTransform>()->sizeDelta = {800, static_cast<float>(fontSize) * 1.6f};
    auto* t = go->AddComponent<Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->color = color;
    t->alignment = alignment;
    return t;
}

Button* CreateButton(GameObject* parent, const std::string& name, const std::string& label,
                     ButtonStyle style) {
    // The radius is half the height of 170, which gives round ends. If the button is made lower,
    // Image::Populate caps the radius at half the short side: 60 for a height of 120.
    Image* bg = CreateImage(parent, name, StyleColor(style), 85);
    bg->rect().sizeDelta = {620, 170};
    bg->shadowSize = 18;
    bg->shadowOffset = {0, -10};
    GameObject* go = bg->gameObject();
    auto* button = go->AddComponent<Button>();
    button->targetGraphic = Handle<Graphic>(bg);
    Text* t = CreateText(go, "Text", label, Theme::buttonTextSize, LabelColorFor(style));
    t->fontStyle = FontStyle::Bold;
    // Wrapping stays on, as is the default for Text, so a long label may first break into lines
    // and shrinks only when those do not fit the box.
    t->bestFit = true;
    t->minSize = kMinText;  // shrinks to fit, never below 12 dp
    t->rect().Stretch(30, 10, 30, 10);
    return button;
}

Button* CreateIconButton(GameObject* parent, const std::string& name, std::shared_ptr<Sprite> icon,
                         ButtonStyle style, float diameter, const std::string& label) {
    Image* bg = CreateImage(parent, name, StyleColor(style), diameter * 0.5f);
    bg->rect().sizeDelta = {diameter, diameter};
    bg->shadowSize = 14;
    bg->shadowOffset = {0, -8};
    GameObject* go = bg->gameObject();
    auto* button = go->AddComponent<Button>();
    button->targetGraphic = Handle<Graphic>(bg);
    if (icon) {
        Image* i = CreateImage(go, "Icon", LabelColorFor(style));
        // The pointer is moved from, so icon must not be used after this line.
        i->sprite = std::move(icon);
        i->preserveAspect = true;
        i->raycastTarget = false;
        // The margin follows the diameter: 36 units for a 150 button. preserveAspect then fits the
        // sprite into what remains.
        i->rect().Stretch(diameter * 0.24f);
    }
    if (!label.empty()) {
        Text* t = CreateText(go, "Text", label, static_cast<int>(diameter * 0.36f), LabelColorFor(style));
        t->fontStyle = FontStyle::Bold;
        t->rect().Stretch();
    }
    return button;
}

Slider* CreateSlider(GameObject* parent, const std::string& name, float minValue, float maxValue,
                     float value) {
    GameObject* go = NewUiObject(parent, name);
    go->GetComponent<RectTransform>()->sizeDelta = {700, 72};
    // The whole slider is a touch area; the track is drawn inside it.
    auto* hit = go->AddComponent<Image>();
    // With alpha 0, Image::Populate returns before adding a quad, while raycastTarget stays on.
    // This image must keep it, since the track, fill and handle all give theirs up.
    hit->color = Rgba::Clear();
    Image* track = CreateImage(go, "Background", Theme::track, 14);
    track->rect().Anchors({0, 0.5f}, {1, 0.5f}).Pivot({0.5f, 0.5f});
    // The anchors span the parent's width, so a width of 0 here adds nothing to it; only the
    // height is fixed.
    track->rect().sizeDelta = {0, 28};
    track->raycastTarget = false;

    // The fill lies on the track at the track's height, however tall the touch area is.
    GameObject* fillArea = CreateUiObject(go, "Fill Area");
    // Replaces the full stretch from CreateUiObject with the same strip as the track; the two
    // heights of 28 must stay equal.
    fillArea->GetComponent<RectTransform>()->Anchors({0, 0.5f}, {1, 0.5f}).Pivot({0.5f, 0.5f});
    fillArea->GetComponent<RectTransform>()->sizeDelta = {0, 28};
    Image* fill = CreateImage(fillArea, "Fill", Theme::primary, 14);
    fill->rect().Stretch();
    fill->raycastTarget = false;

    GameObject* handleArea = CreateUiObject(go, "Handle Slide Area");
    handleArea->GetComponent<RectTransform>()->Stretch();
    Image* handle = CreateImage(handleArea, "Handle", Theme::white, 36);
    handle->rect().Anchors({0, 0.5f}, {0, 0.5f});
    handle->rect().sizeDelta = {72, 72};
    handle->shadowSize = 10;
    handle->shadowOffset = {0, -4};
    handle->raycastTarget = false;
    // A child of the handle, so it moves along with it.
    Image* dot = CreateImage(handle->gameObject(), "Dot", Theme::primary, 14);
    dot->rect().sizeDelta = {28, 28};
    dot->raycastTarget = false;

    auto* s = go->AddComponent<Slider>();
    s->fillRect = Handle<RectTransform>(fill->GetComponent<RectTransform>());
    s->handleRect = Handle<RectTransform>(handle->GetComponent<RectTransform>());
    // Set explicitly, because the graphic on the slider's own object is the clear touch area: a
    // tint multiplies its zero alpha and would show nothing.
    s->targetGraphic = Handle<Graphic>(handle);
    s->minValue = minValue;
    s->maxValue = maxValue;
    s->pressedScale = 1.0f;
    // Comes last, once the range and both rectangles are set, since the value has meaning only
    // against them. Building the slider calls no listener.
    s->SetValueWithoutNotify(value);
    return s;
}

Image* CreateBar(GameObject* parent, const std::string& name, Rgba fillColor, float amount) {
    Image* track = CreateImage(parent, name, Theme::track, 24);
    track->rect().sizeDelta = {700, 48};
    Image* fill = CreateImage(track->gameObject(), "Fill", fillColor, 24);
    // The fill covers the whole track at any amount; fillAmount alone decides how much is drawn.
    // To place or resize the bar, change the track, which is the parent of the returned image.
    fill->rect().Stretch(0);
    fill->type = Image::Type::Filled;
    fill->fillMethod = Image::FillMethod::Horizontal;
    fill->fillOrigin = Image::Left;
    // Stored as given; Image::Populate clamps it when drawing, so 1.4 shows a full bar.
    fill->fillAmount = amount;
    fill->raycastTarget = false;
    return fill;
}

Image* CreateRadialGauge(GameObject* parent, const std::string& name, Rgba fillColor, float amount,
                         float diameter, float thickness) {
    // A radius of half the diameter makes a circle, and ringWidth keeps only its edge: 220 with
    // thickness 28 leaves a hole 164 across. The radius does not follow a later resize, so a
    // larger track would turn into a rounded square.
    Image* track = CreateImage(parent, name, Theme::track, diameter * 0.5f);
    track->rect().sizeDelta = {diameter, diameter};
    track->ringWidth = thickness;
    Image* fill = CreateImage(track->gameObject(), "Fill", fillColor, diameter * 0.5f);
    fill->rect().Stretch(0);
    fill->ringWidth = thickness;
    fill->type = Image::Type::Filled;
    fill->fillMethod = Image::FillMethod::Radial360;
    // Written as a number because Image::Top is 1, which means right for Radial360. From here
    // clockwise, an amount of 0.25 fills the quarter from top to right.
    fill->fillOrigin = 2;  // top
    fill->fillClockwise = true;
    fill->fillAmount = amount;
    fill->raycastTarget = false;
    return fill;
}

}  // namespace sandsmash::ui
