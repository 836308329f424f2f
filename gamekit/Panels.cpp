#include "gamekit/Panels.h"

#include "engine/core/GameObject.h"
#include "engine/render/Shapes.h"
#include "engine/ui/UiBuilder.h"

namespace sandsmash::kit {

using ui::Theme;

GameObject* BuildUnlockPanel(GameObject* canvas, const UnlockPanelParts& parts) {
    ui::Image* backdrop = ui::CreatePanel(canvas, parts.panelName, Theme::backdrop);
    GameObject* panel = backdrop->gameObject();
    ui::Image* card = ui::CreateCard(panel, "Card", {860, 900});
    card->rect().Place({0.5f, 0.5f}, {0, 40}, {860, 900});
    GameObject* c = card->gameObject();

    ui::Image* badge = ui::CreateImage(c, "Badge", parts.badgeColor, 110);
    badge->raycastTarget = false;
    badge->shadowSize = 16;
    badge->rect().Place({0.5f, 1}, {0, -60}, {220, 220});
    ui::Image* icon = ui::CreateImage(badge->gameObject(), parts.iconName, Rgba::White());
    icon->sprite = parts.icon;
    icon->preserveAspect = true;
    icon->raycastTarget = false;
    icon->rect().Stretch(parts.iconInset);

    ui::Label(c, "Title", parts.title, 78, Theme::ink)->rect().Place({0.5f, 1}, {0, -320}, {780, 110});
    ui::Text* body = ui::Label(c, "Body", parts.body, 44, Theme::inkSoft, false);
    body->wrap = true;
    body->rect().Place({0.5f, 1}, {0, -440}, {700, 140});

    ui::Button* watch = ui::CreateButton(c, parts.watchButtonName, "WATCH VIDEO", ui::ButtonStyle::Success);
    watch->rect().Place({0.5f, 0}, {0, 80}, {640, 160});
    if (GameObject* text = watch->gameObject()->FindChild("Text"))
        text->GetComponent<ui::RectTransform>()->Stretch(110, 0, 30, 0);
    ui::Image* play = ui::CreateImage(watch->gameObject(), "Play", Rgba::White());
    play->sprite = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Play, 96));
    play->preserveAspect = true;
    play->raycastTarget = false;
    play->rect().Place({0, 0.5f}, {56, 0}, {64, 64});
    watch->onClick.AddListener(parts.watch);

    ui::Button* close = ui::CreateIconButton(c, "CloseUnlockButton", parts.closeIcon, ui::ButtonStyle::Secondary, 140);
    ui::Image* closeImage = close->GetComponent<ui::Image>();
    if (parts.closeShadow >= 0) closeImage->shadowSize = parts.closeShadow;
    closeImage->color = Theme::panelAlt;
    close->rect().Place({1, 1}, {30, 30}, {140, 140});
    close->onClick.AddListener([h = panel->handle()] {
        if (GameObject* p = h.Get()) p->SetActive(false);
    });
    panel->SetActive(false);
    return panel;
}

ui::Image* HintPill(GameObject* parent, const std::string& text, int textSize, Rgba color, float top, Vec2 size) {
    ui::Image* hint = ui::CreateImage(parent, "Hint", color, 40);
    hint->raycastTarget = false;
    hint->rect().Place({0.5f, 1}, {0, top}, size);
    ui::Label(hint->gameObject(), "Text", text, textSize, Rgba::White())->rect().Stretch();
    return hint;
}

}  // namespace sandsmash::kit
