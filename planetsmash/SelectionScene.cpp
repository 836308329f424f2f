/*
 * Builds the planet selection screen in code: camera, light and star field first, then a preview
 * object for each shipped planet, then the canvas with its lock, labels and buttons. The store
 * component is created before them, and the pieces it has to switch are handed to it through its
 * fields as they are made, so it needs no search by name. Clicks run the other way, as each button
 * calls one store method. Most canvas positions come in pairs, one for a phone held sideways and
 * one for upright.
 */
#include "planetsmash/SelectionScene.h"

#include <algorithm>
#include <functional>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shapes.h"
#include "engine/ui/UiBuilder.h"
#include "gamekit/Panels.h"
#include "planetsmash/PlanetLook.h"
#include "planetsmash/PlanetVisuals.h"
#include "planetsmash/SelectionStore.h"

namespace sandsmash {

namespace {

using ui::Theme;

using ui::Call;
using ui::Label;

// The shape is drawn in white and the image's colour tints it, so one picture serves any colour.
// It takes no raycasts, so a press on the icon reaches the button beneath it.
ui::Image* IconOn(GameObject* parent, Shapes::IconKind kind, Rgba color, Vec2 anchor, Vec2 pos, float size) {
    ui::Image* i = ui::CreateImage(parent, "Icon", color);
    i->sprite = Shapes::SpriteOf(Shapes::Icon(kind, 128, Rgba::White()));
    i->preserveAspect = true;
    i->raycastTarget = false;
    i->rect().Place(anchor, pos, {size, size});
    return i;
}

}  // namespace

void BuildCharacterSelectionKosmarSmash(SceneBuild&) {
    CreateCamera({.orthographic = false, .fieldOfView = 50, .background = Rgba::Hex(0x0B0A24)});
    GameObject* sun = GameObject::Create("Sun");
    sun->transform.localRotation = Quat::Euler(28, -32, 0);
    auto* light = sun->AddComponent<Light>();
    light->ambient = Rgba::Hex(0x2A2850);
    light->intensity = 1.15f;
    CreateStarfield(0x5747u);

    auto* store = GameObject::Create("SelectionStore")->AddComponent<SelectionStoreHandlerKosmar>();
    auto* sfx = store->gameObject()->AddComponent<AudioSource>();
    sfx->clip = AudioClip::Synth(AudioClip::Kind::Click);
    store->ButtonSfx = sfx;
    // The ledger outlives the scene, so on a later visit the handle is already set and no second
    // one is made.
    if (!StoreScriptHandler::storeScript.Get()) GameObject::Create("StoreScript")->AddComponent<StoreScriptHandler>();

    GameObject* planets = GameObject::Create("Planets");
    planets->transform.localPosition = {0, 0.55f, 0};
    const auto& looks = ShippedPlanets();
    for (size_t i = 0; i < looks.size(); ++i) {
        const PlanetLook& look = looks[i];
        // A ring reaches radius times outer from the centre, so a ringed planet shrinks until that
        // is at most 2.3. With outer 2.1 the radius is 2.3 / 2.1, about 1.10; an outer below about
        // 1.48 keeps the full 1.55.
        const float radius = look.ring.enabled ? std::min(1.55f, 2.3f / look.ring.outer) : 1.55f;
        GameObject* p = CreatePlanetPreview(look, look.name, radius);
        p->SetParent(planets, false);
        // Only the first planet starts active, which matches the store's initial currentSelected
        // of 0.
        p->SetActive(i == 0);
        // The position in this list is the planet's number in the unlock keys and in the stored
        // selection, so reordering the looks would move saved unlocks to other planets.
        store->objectSelected.push_back(p);
    }

    GameObject* canvas = ui::CreateCanvas("SelectionCanvas");
    // Sideways the names stand left of the planet and its buttons right of it.
    const bool side = ui::Canvas::SidewaysPhone();
    const float width = canvas->GetComponent<ui::Canvas>()->size().x;
    // Offsets from the middle of the canvas: a width of 2000 gives -620 and 620. Upright both are
    // 0 and everything is centred.
    const float leftX = side ? -0.31f * width : 0, rightX = side ? 0.31f * width : 0;

    // The lock: a gold badge over the planet and a tag under it.
    GameObject* lock = ui::CreateUiObject(canvas, "Lock");
    ui::Image* badge = ui::CreateImage(lock, "Badge", Theme::gold, 95);
    // Badge and tag lie over the planet as signs only; with raycasts off they do not take presses.
    badge->raycastTarget = false;
    badge->shadowSize = 18;
    badge->rect().Place({0.5f, 0.5f}, {0, side ? 62.0f : 110.0f}, {190, 190});
    IconOn(badge->gameObject(), Shapes::IconKind::Lock, Theme::ink, {0.5f, 0.5f}, {0, 4}, 110);
    ui::Image* tag = ui::CreateImage(lock, "Tag", Rgba::Hex(0x000000, 0.4f), 30);
    tag->raycastTarget = false;
    tag->rect().Place({0.5f, 0.5f}, {rightX, side ? -180.0f : -440.0f}, {640, 70});
    Label(tag->gameObject(), "Text", "WATCH A VIDEO TO UNLOCK", ui::kMinText, Theme::white)->rect().Stretch();
    store->Lock = lock;

    ui::Text* title = Label(canvas, "Title", "CHOOSE A PLANET", 62, Theme::white);
    title->rect().Place({0.5f, 1}, {leftX, side ? -390.0f : -250.0f}, {680, 110});
    ui::Image* chip = ui::CreateImage(canvas, "NameChip", Rgba::Hex(0xFFFFFF, 0.14f), 36);
    chip->raycastTarget = false;
    chip->rect().Place({0.5f, 1}, {leftX, side ? -500.0f : -350.0f}, {420, 72});
    // Both name labels start empty; the store fills them from the name of the shown planet's
    // object.
    ui::Text* small = Label(chip->gameObject(), "PlanetNameSmall", "", 40, Theme::gold);
    small->rect().Stretch();
    store->NameOfPlannetSmall = small;

    ui::Text* big = Label(canvas, "PlanetName", "", 120, Theme::white);
    if (side) big->rect().Place({0.5f, 1}, {leftX, -590}, {780, 160});
    else big->rect().Place({0.5f, 0.5f}, {0, -330}, {1000, 160});
    store->NameOfPlannet = big;

    kit::HomeButton(canvas, {.offset = {50, -235},
                             .size = 140,
                             .home = Call(store, [](SelectionStoreHandlerKosmar& s) { s.BackBtn(); }),
                             .name = "BackButton"});

    ui::Button* left = ui::CreateIconButton(canvas, "LeftButton", Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Back, 128)),
                                            ui::ButtonStyle::Primary, 150);
    // Clear of the planet's rim.
    if (side) left->rect().Place({0.5f, 0.5f}, {-330, 62}, {150, 150});
    else left->rect().Place({0, 0.5f}, {36, 110}, {150, 150});
    left->onClick.AddListener(Call(store, [](SelectionStoreHandlerKosmar& s) { s.leftRightStateKosmar(false); }));
    ui::Button* right = ui::CreateIconButton(canvas, "RightButton", Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Next, 128)),
                                             ui::ButtonStyle::Primary, 150);
    if (side) right->rect().Place({0.5f, 0.5f}, {330, 62}, {150, 150});
    else right->rect().Place({1, 0.5f}, {-36, 110}, {150, 150});
    right->onClick.AddListener(Call(store, [](SelectionStoreHandlerKosmar& s) { s.leftRightStateKosmar(true); }));
    store->leftButton = left->gameObject();
    store->rightButton = right->gameObject();


    // Select and unlock share one place and size in either layout. The store shows one and hides
    // the other according to the planet's lock, so moving one means moving both.
    ui::Button* select = ui::CreateButton(canvas, "SelectedPlayerButton", "SMASH IT!", ui::ButtonStyle::Success);
    if (side) select->rect().Place({0.5f, 0.5f}, {rightX, -30}, {640, 170});
    else select->rect().Place({0.5f, 0}, {0, 300}, {640, 170});
    select->onClick.AddListener(Call(store, [](SelectionStoreHandlerKosmar& s) { s.selectedPlayerKosmar(); }));
    store->selectPlayer = select->gameObject();

    ui::Button* buy = ui::CreateButton(canvas, "WatchAdAndBuyProductButton", "UNLOCK", ui::ButtonStyle::Gold);
    if (side) buy->rect().Place({0.5f, 0.5f}, {rightX, -30}, {640, 170});
    else buy->rect().Place({0.5f, 0}, {0, 300}, {640, 170});
    // The label's insets of 120 and 20 keep it off the play icon, which sits 90 in from the left
    // edge.
    if (GameObject* text = buy->gameObject()->FindChild("Text"))
        text->GetComponent<ui::RectTransform>()->Stretch(120, 0, 20, 0);
    IconOn(buy->gameObject(), Shapes::IconKind::Play, Theme::ink, {0, 0.5f}, {90, 0}, 70);
    buy->onClick.AddListener(Call(store, [](SelectionStoreHandlerKosmar& s) { s.WatchAdAndBuyProductKosmar(); }));
    store->buyPlayer = buy->gameObject();
}

}  // namespace sandsmash
