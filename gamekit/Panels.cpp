/*
 * Builds pieces of screen under a parent the caller passes in and returns the new object or
 * component for the caller to fill, show or hide. Each function creates objects through the ui
 * builder, then overrides their look and position, so the overrides must follow the creation call.
 * Values such as alpha 0, an empty string or a negative shadow switch optional parts off. Presses
 * run functions the caller supplies, except on the unlock panel's close button, which hides its
 * own panel.
 */
#include "gamekit/Panels.h"

#include "engine/core/GameObject.h"
#include "engine/render/Shapes.h"
#include "engine/ui/UiBuilder.h"

namespace sandsmash::kit {

using ui::Theme;

GameObject* BuildUnlockPanel(GameObject* canvas, const UnlockPanelParts& parts) {
    ui::Image* backdrop = ui::CreatePanel(canvas, parts.panelName, Theme::backdrop);
    GameObject* panel = backdrop->gameObject();
    // On a phone held sideways (a short canvas) the card is wide, the badge at its left.
    const bool side = ui::Canvas::SidewaysPhone();
    const Vec2 size = side ? Vec2{1320, 640} : Vec2{860, 900};
    // Sideways the badge stands beside the texts, not above them, so they move right by 150 and up
    // by 180: the title sits at -320 + 180 = -140, the body at -440 + 180 = -260.
    const float textX = side ? 150 : 0, raise = side ? 180 : 0;
    ui::Image* card = ui::CreateCard(panel, "Card", size);
    // Sideways, moving down by half the banner's room centres the card in the height left under
    // the banner.
    card->rect().Place({0.5f, 0.5f}, {0, side ? -ui::kBannerRoom * 0.5f : 40}, size);
    GameObject* c = card->gameObject();

    ui::Image* badge = ui::CreateImage(c, "Badge", parts.badgeColor, 110);
    badge->raycastTarget = false;
    badge->shadowSize = 16;
    if (side) badge->rect().Place({0, 1}, {70, -70}, {220, 220});
    else badge->rect().Place({0.5f, 1}, {0, -60}, {220, 220});
    ui::Image* icon = ui::CreateImage(badge->gameObject(), parts.iconName, Rgba::White());
    icon->sprite = parts.icon;
    icon->preserveAspect = true;
    icon->raycastTarget = false;
    icon->rect().Stretch(parts.iconInset);

    ui::Label(c, "Title", parts.title, 78, Theme::ink)->rect().Place({0.5f, 1}, {textX, -320 + raise}, {780, 110});
    ui::Text* body = ui::Label(c, "Body", parts.body, 44, Theme::inkSoft, false);
    body->wrap = true;
    body->rect().Place({0.5f, 1}, {textX, -440 + raise}, {700, 140});

    ui::Button* watch = ui::CreateButton(c, parts.watchButtonName, "WATCH VIDEO", ui::ButtonStyle::Success);
    watch->rect().Place({0.5f, 0}, {textX, side ? 60.0f : 80.0f}, {640, 160});
    // The uneven margins keep the words clear of the play sign at the button's left; a button
    // without a "Text" child skips this.
    if (GameObject* text = watch->gameObject()->FindChild("Text"))
        text->GetComponent<ui::RectTransform>()->Stretch(110, 0, 30, 0);
    ui::Image* play = ui::CreateImage(watch->gameObject(), "Play", Rgba::White());
    play->sprite = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Play, 96));
    play->preserveAspect = true;
    // The sign is drawn over the button, so it must not take the pointer itself.
    play->raycastTarget = false;
    play->rect().Place({0, 0.5f}, {56, 0}, {64, 64});
    watch->onClick.AddListener(parts.watch);

    ui::Button* close = ui::CreateIconButton(c, "CloseUnlockButton", parts.closeIcon, ui::ButtonStyle::Secondary, 140);
    ui::Image* closeImage = close->GetComponent<ui::Image>();
    if (parts.closeShadow >= 0) closeImage->shadowSize = parts.closeShadow;
    closeImage->color = Theme::panelAlt;
    close->rect().Place({1, 1}, {30, 30}, {140, 140});
    // The listener holds a handle, not the pointer, so a press after the panel is gone finds null
    // and does nothing.
    close->onClick.AddListener([h = panel->handle()] {
        if (GameObject* p = h.Get()) p->SetActive(false);
    });
    panel->SetActive(false);
    return panel;
}

// The pill hangs from the middle of its parent's top edge, so a negative top moves it down.
ui::Image* HintPill(GameObject* parent, const std::string& text, int textSize, Rgba color, float top, Vec2 size) {
    ui::Image* hint = ui::CreateImage(parent, "Hint", color, 40);
    hint->raycastTarget = false;
    hint->rect().Place({0.5f, 1}, {0, top}, size);
    ui::Label(hint->gameObject(), "Text", text, textSize, Rgba::White())->rect().Stretch();
    return hint;
}

ui::Image* TopBar(GameObject* canvas, const TopBarParts& parts) {
    ui::Image* bar = ui::CreateImage(canvas, "TopBar", parts.color, parts.cornerRadius);
    bar->sprite = parts.picture;
    bar->raycastTarget = parts.blocksTouches;
    bar->shadowSize = parts.shadow;
    bar->shadowOffset = parts.shadowOffset;
    // The overhang is added to the height and also shifts the bar up, so the part on screen stays
    // the same: height 120 and overhang 40 still show the banner's room plus 120.
    const float height = ui::kBannerRoom + parts.height + parts.overhang;
    if (parts.width > 0) {
        bar->rect().Place({0.5f, 1}, {0, parts.overhang}, {parts.width, height});
    } else {
        // Anchored to both top corners, the bar follows its parent's width, and a sizeDelta.x of 0
        // adds nothing to it.
        bar->rect().Anchors({0, 1}, {1, 1}).Pivot({0.5f, 1});
        bar->rect().sizeDelta = {0, height};
        bar->rect().anchoredPosition = {0, parts.overhang};
    }
    return bar;
}

ui::Button* HomeButton(GameObject* parent, const HomeButtonParts& parts) {
    // One picture for every home button of the run.
    static const std::shared_ptr<Sprite> picture = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Home, 128));
    ui::Button* home = ui::CreateIconButton(parent, parts.name, picture, parts.style, parts.size);
    if (parts.shadow >= 0) home->GetComponent<ui::Image>()->shadowSize = parts.shadow;
    home->rect().Place(parts.anchor, parts.offset, {parts.size, parts.size});
    // An empty function is not added, so such a button does nothing here when pressed.
    if (parts.home) home->onClick.AddListener(parts.home);
    return home;
}

GameObject* ResultPanel(GameObject* canvas, const ResultPanelParts& parts) {
    const bool shaded = parts.shade.a > 0;
    if (shaded && parts.shadeName.empty()) {
        ui::Image* panel = ui::CreatePanel(canvas, parts.name, parts.shade);
        panel->raycastTarget = parts.shadeBlocksTouches;
        return panel->gameObject();
    }
    GameObject* panel = ui::CreateUiObject(canvas, parts.name);
    // The shade is made first so that children the caller adds later draw over it.
    if (shaded) ui::CreatePanel(panel, parts.shadeName, parts.shade)->raycastTarget = parts.shadeBlocksTouches;
    return panel;
}

ui::Image* ResultCard(GameObject* panel, const ResultCardParts& parts) {
    ui::Image* card = ui::CreateCard(panel, parts.name, parts.size);
    card->raycastTarget = parts.blocksTouches;
    card->rect().Place({0.5f, 0.5f}, parts.offset, parts.size);
    GameObject* titleParent = card->gameObject();
    if (parts.band.a > 0) {
        ui::Image* band = ui::CreateImage(card->gameObject(), "Band", parts.band, ui::Theme::radius);
        // A band that took touches would stop taps on the card's top even when blocksTouches is
        // false.
        band->raycastTarget = false;
        band->rect().Place({0.5f, 1}, {0, 0}, {parts.size.x, parts.bandHeight});
        // From here the title's anchor and offset count from the band, not the card.
        titleParent = band->gameObject();
    }
    if (!parts.title.empty())
        ui::Label(titleParent, "Title", parts.title, parts.titleSize, parts.titleColor, parts.titleAnchor,
                  parts.titleOffset, parts.titleBox, true, parts.titleShadow);
    return card;
}

}  // namespace sandsmash::kit
