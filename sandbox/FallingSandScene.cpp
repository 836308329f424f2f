#include "sandbox/FallingSandScene.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/render/Shapes.h"
#include "engine/ui/UiBuilder.h"
#include "gamekit/Panels.h"
#include "sandbox/BrushSound.h"
#include "sandbox/ContourDebugOverlay.h"
#include "sandbox/CreateParticleCollider.h"
#include "sandbox/DrawParticles.h"
#include "sandbox/SandBoxGamePlay.h"
#include "sandbox/SandboxControls.h"
#include "sandbox/SandboxGallery.h"
#include "sandbox/SandboxWorldSize.h"
#include "sandbox/TreePictures.h"
#include "sandsim/MaterialAssets.h"
#include "sandsim/ParticleManager.h"
#include "sandsim/SandWorld.h"

namespace sandsmash {

namespace {

using ui::Theme;

constexpr float kBannerSpace = ui::kBannerRoom;  // kept free for the banner, as on the other screens
constexpr float kTopBar = kBannerSpace + 156;     // the banner's room, then the title bar
constexpr float kToolbar = 600;
constexpr float kSidePanel = 800;  // the toolbar's width when it stands at the right
constexpr float kButton = ui::kMinTouch;          // material button diameter
constexpr int kMinThickness = 1, kMaxThickness = 10, kStartThickness = 4;

const Rgba kNightTop = Rgba::Hex(0x332C6B);
const Rgba kNightBottom = Rgba::Hex(0x18152F);
const Rgba kBar = Rgba::Hex(0x241F48);

// The brush's materials in button order; index 3 is the tree and index 10 its
// roots, each wearing its own picture.
const char* const kBrushMaterials[] = {"Sand", "Water", "Solid", "Tree",       "Gas",  "Snow",
                                       "Acid", "Smoke", "Corruption", "Fire", "Roots"};
constexpr int kRootsIndex = 10;

struct Pick {
    const char* button;  // object name prefix
    const char* label;
    int number;          // GetAlphaInput's argument
};
const Pick kRowOne[] = {{"Sand", "SAND", 0}, {"Water", "WATER", 1}, {"Wall", "WALL", 2},
                        {"Gas", "GAS", 4},   {"Snow", "SNOW", 5},   {"Acid", "ACID", 6}};
const Pick kRowTwo[] = {{"Smoke", "SMOKE", 7},  {"Corruption", "CORRUPT", 8}, {"Fire", "FIRE", 9},
                        {"TreeUp", "TREE", 12}, {"TreeDown", "ROOTS", 13},    {"Eraser", "ERASER", 11}};

struct SandboxMaterials {
    std::vector<ParticleObject*> registry;  // for a new registry
    std::vector<ParticleObject*> brush;
    ParticleObject* air = nullptr;
    std::shared_ptr<MaterialLibrary> library;
};

ParticleObject* FindIn(const std::vector<ParticleObject*>& list, const std::string& name) {
    for (ParticleObject* m : list)
        if (m && m->name == name) return m;
    return nullptr;
}

// The shipped materials plus the tree, a solid whose look is a picture. With a
// registry alive from an earlier visit, its materials are the ones to use.
SandboxMaterials LoadMaterials() {
    SandboxMaterials out;
    std::vector<ParticleObject*> pool;
    if (ParticleManager* live = ParticleManager::instance.Get()) {
        pool = live->particleObjects;
        out.air = live->airParticleObject;
    } else {
        out.library = MaterialLibrary::LoadDefault();
        if (!out.library->Find("Tree")) {
            const ParticleObject* solid = out.library->Find("Solid");
            auto tree = solid ? std::make_unique<ParticleObject>(*solid) : std::make_unique<ParticleObject>();
            tree->name = "Tree";
            tree->type = 200;  // after the shipped ones; the registry renumbers
            tree->colors = ColorGradient({{Rgba::Hex(0x795548), 0}, {Rgba::Hex(0x43A853), 1}});
            out.library->Add(std::move(tree));
        }
        if (!out.library->Find("Roots")) {
            const ParticleObject* tree = out.library->Find("Tree");
            auto roots = std::make_unique<ParticleObject>(*tree);
            roots->name = "Roots";
            roots->type = 201;
            roots->colors = ColorGradient({{Rgba::Hex(0x4A3326), 0}, {Rgba::Hex(0xD6BD94), 1}});
            out.library->Add(std::move(roots));
        }
        out.air = out.library->Find("Air");
        out.registry = out.library->ListWithout("Air");
        pool = out.registry;
    }
    for (const char* name : kBrushMaterials) {
        if (ParticleObject* m = FindIn(pool, name)) out.brush.push_back(m);
        else Log::Error("FallingSand: material \"%s\" is missing; its button does nothing", name);
    }
    return out;
}

Rgba Over(Rgba dst, Rgba src) {
    const float a = src.a + dst.a * (1 - src.a);
    if (a <= 0) return Rgba::Clear();
    auto ch = [&](float s, float d) { return (s * src.a + d * dst.a * (1 - src.a)) / a; };
    return {ch(src.r, dst.r), ch(src.g, dst.g), ch(src.b, dst.b), a};
}

// An eraser: a tilted block, pink with a white sleeve.
std::shared_ptr<Image> EraserIcon(int size) {
    auto body = Shapes::Polygon(size, size, {{0.18f, 0.42f}, {0.52f, 0.08f}, {0.86f, 0.42f}, {0.52f, 0.76f}},
                                Rgba::Hex(0xFF8FA3));
    auto sleeve = Shapes::Polygon(size, size, {{0.36f, 0.60f}, {0.70f, 0.26f}, {0.86f, 0.42f}, {0.52f, 0.76f}},
                                  Rgba::Hex(0x6C5CE7));
    auto image = std::make_shared<Image>(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) image->SetPixel(x, y, Over(body->GetPixel(x, y), sleeve->GetPixel(x, y)));
    image->Apply();
    return image;
}

std::shared_ptr<Sprite> BrickSprite() {
    return Shapes::SpriteOf(Shapes::RoundedRect(96, 48, 8, Rgba::Hex(0xC0504D)));
}

// A vertical gradient of the grid's size: the look of empty cells.
std::shared_ptr<Image> NightSky(int width, int height) {
    auto image = std::make_shared<Image>(width, height);
    image->name = "SandboxSky";
    image->filterMode = FilterMode::Point;
    image->wrapMode = WrapMode::Clamp;
    for (int y = 0; y < height; ++y) {
        const Rgba c = Rgba::Lerp(kNightBottom, kNightTop, height > 1 ? float(y) / float(height - 1) : 0);
        for (int x = 0; x < width; ++x) image->SetPixel(x, y, c);
    }
    image->Apply();
    return image;
}

// A picture for a world whose cells moved as ParticleWorld::ResizeKeepingCells
// moves them (rows kept, columns centred rounding down): the old picture's
// pixels where they fall inside, the new one around them.
std::shared_ptr<Image> KeepPicturePlace(std::shared_ptr<Image> fresh, const Image* old) {
    if (!fresh || !old) return fresh;
    const int d = fresh->width() - old->width(), ox = d >= 0 ? d / 2 : -((1 - d) / 2);
    for (int y = 0; y < std::min(fresh->height(), old->height()); ++y)
        for (int x = std::max(0, ox); x < std::min(fresh->width(), old->width() + ox); ++x)
            fresh->SetPixel(x, y, old->GetPixel(x - ox, y));
    fresh->Apply();
    return fresh;
}

using ui::Label;

using ui::OnClick;

// A round material button in the material's colour, with a gloss and a
// selection ring; the label sits under it.
ui::Button* MaterialButton(GameObject* row, const Pick& pick, float slot, Rgba color,
                           std::shared_ptr<Sprite> icon, SandboxToolbar& toolbar, Handle<DrawParticles> brush) {
    ui::Button* b = ui::CreateIconButton(row, std::string(pick.button) + "Button", std::move(icon),
                                         ui::ButtonStyle::Secondary, kButton);
    auto* bg = b->GetComponent<ui::Image>();
    bg->color = color;
    bg->shadowSize = 10;
    b->rect().Anchor({slot, 1}).Pos(0, -kButton * 0.5f);
    if (auto* iconImage = b->gameObject()->FindChild("Icon"))
        if (auto* img = iconImage->GetComponent<ui::Image>()) img->color = Rgba::White();

    ui::Image* edge = ui::CreateImage(b->gameObject(), "Edge", Rgba{0.1f, 0.08f, 0.25f, 0.16f}, kButton * 0.5f);
    edge->ringWidth = 4;
    edge->raycastTarget = false;
    edge->rect().Stretch();
    ui::Image* gloss = ui::CreateImage(b->gameObject(), "Gloss", Rgba{1, 1, 1, 0.35f}, kButton * 0.14f);
    gloss->raycastTarget = false;
    gloss->rect().Place({0.5f, 0.5f}, {-kButton * 0.19f, kButton * 0.2f}, {kButton * 0.28f, kButton * 0.28f});

    const float ringSize = kButton + 26;
    ui::Image* ring = ui::CreateImage(b->gameObject(), "Selected", Theme::primary, ringSize * 0.5f);
    ring->ringWidth = 7;
    ring->raycastTarget = false;
    ring->rect().Place({0.5f, 0.5f}, {0, 0}, {ringSize, ringSize});
    ring->gameObject()->SetActive(false);
    toolbar.buttons.push_back({pick.number, ring->gameObject(), pick.label, color});

    ui::Text* label = Label(row, (std::string(pick.button) + "Label").c_str(), pick.label, ui::kMinText, Theme::inkSoft);
    label->rect().Anchor({slot, 1}).Pos(0, -kButton - 34).Size(178, 48);

    const int number = pick.number;
    OnClick(b, brush, [number](DrawParticles& d) { d.GetAlphaInput(number); });
    return b;
}

Rgba ButtonColor(const ParticleObject* m) {
    if (!m) return Theme::track;
    Rgba c = m->colors.Evaluate(0.5f);
    c.a = 1;
    return c;
}

void BuildUnlockPanel(GameObject* canvas, DrawParticles& brush) {
    kit::UnlockPanelParts parts;
    parts.panelName = "UnlockPanel";
    parts.badgeColor = Theme::gold;
    parts.iconName = "Lock";
    parts.icon = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Lock, 128));
    parts.iconInset = 50;
    parts.title = "MORE PAINT!";
    parts.body = "Watch a short video to keep picking materials.";
    parts.watchButtonName = "WatchVideoButton";
    parts.watch = ui::Call(&brush, [](DrawParticles& d) { d.WatchAdToUnlock(); });
    parts.closeIcon = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Close, 96));
    brush.UnlockAction = kit::BuildUnlockPanel(canvas, parts);
}

// The gallery: a card with the SAVE / OPEN tabs, eight slots in two columns,
// the message line and SHARE; the question before a full slot is replaced.
void BuildGallery(GameObject* canvas, SandboxGallery& gallery) {
    ui::Image* backdrop = ui::CreatePanel(canvas, "GalleryPanel", Theme::backdrop);
    GameObject* panel = backdrop->gameObject();
    // Sideways: a wide card, the tabs beside the heading, slots in four columns
    // of two, the message beside SHARE.
    const bool side = ui::Canvas::SidewaysPhone();
    const Vec2 cardSize = side ? Vec2{1860, 860} : Vec2{980, 1560};
    ui::Image* card = ui::CreateCard(panel, "Card", cardSize);
    card->rect().Place({0.5f, 0.5f}, {0, side ? -ui::kBannerRoom * 0.5f : -20}, cardSize);
    GameObject* c = card->gameObject();
    const Handle<SandboxGallery> g(&gallery);

    ui::Text* heading = Label(c, "Heading", "SAVE YOUR WORLD", 58, Theme::ink);
    heading->rect().Place({0.5f, 1}, {side ? -480.0f : -20.0f, side ? -45.0f : -50.0f}, {700, 90});
    gallery.heading = heading;
    ui::Button* close = ui::CreateIconButton(c, "CloseGalleryButton",
                                             Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Close, 96)),
                                             ui::ButtonStyle::Secondary, 140);
    close->GetComponent<ui::Image>()->color = Theme::panelAlt;
    close->rect().Place({1, 1}, {-24, -24}, {140, 140});
    OnClick(close, g, [](SandboxGallery& x) { x.Close(); });

    // Tabs.
    auto tab = [&](const char* name, const char* label, float x) {
        ui::Button* b = ui::CreateButton(c, name, label, ui::ButtonStyle::Primary);
        b->rect().Place({0.5f, 1}, {side ? x + 340 : x, side ? -30.0f : -178.0f}, {300, ui::kMinTouch});
        if (ui::Text* t = b->gameObject()->GetComponentInChildren<ui::Text>()) t->fontSize = 40;
        return b;
    };
    ui::Button* saveTab = tab("SaveTabButton", "SAVE", -160);
    ui::Button* loadTab = tab("LoadTabButton", "OPEN", 160);
    gallery.saveTab = saveTab->GetComponent<ui::Image>();
    gallery.loadTab = loadTab->GetComponent<ui::Image>();
    OnClick(saveTab, g, [](SandboxGallery& x) { x.SaveTab(); });
    OnClick(loadTab, g, [](SandboxGallery& x) { x.LoadTab(); });

    // Slots: two columns of four (sideways four of two).
    constexpr float kSlotW = 420, kSlotH = 220, kGap = 24;
    const float slotsTop = side ? 190 : 330;
    const int columns = side ? 4 : 2;
    for (int i = 0; i < SandboxGallery::kSlots; ++i) {
        const int col = i % columns, row = i / columns;
        const std::string name = "Slot" + std::to_string(i + 1) + "Button";
        ui::Image* bg = ui::CreateImage(c, name, Theme::panelAlt, 24);
        bg->rect().Place({0.5f, 1}, {(col - (columns - 1) * 0.5f) * (kSlotW + kGap), -slotsTop - row * (kSlotH + kGap)},
                         {kSlotW, kSlotH});
        auto* b = bg->gameObject()->AddComponent<ui::Button>();
        b->targetGraphic = Handle<ui::Graphic>(bg);
        const int number = i + 1;
        OnClick(b, g, [number](SandboxGallery& x) { x.Slot(number); });
        ui::Image* thumb = ui::CreateImage(bg->gameObject(), "Thumbnail", Theme::track, 14);
        thumb->preserveAspect = true;
        thumb->raycastTarget = false;
        thumb->rect().Place({0, 0.5f}, {16, 0}, {200, kSlotH - 32});
        ui::Text* num = Label(bg->gameObject(), "Number", std::to_string(number), 56, Theme::primary);
        num->rect().Place({1, 1}, {-20, -20}, {160, 70});
        num->alignment = TextAnchor::MiddleRight;
        ui::Text* date = Label(bg->gameObject(), "Date", "", ui::kMinText, Theme::inkSoft, false);
        date->rect().Place({1, 0}, {-16, 20}, {196, 96});
        date->wrap = true;
        date->alignment = TextAnchor::LowerRight;
        ui::Text* empty = Label(thumb->gameObject(), "Empty", "EMPTY", ui::kMinText, Theme::inkSoft);
        empty->rect().Stretch();
        gallery.slots.push_back({thumb, date, empty});
    }

    ui::Text* status = Label(c, "GalleryStatus", "", ui::kMinText, Theme::inkSoft, false);
    status->wrap = true;
    status->rect().Place({0.5f, 0}, {side ? -420.0f : 0.0f, side ? 50.0f : 182.0f}, {900, 90});
    gallery.status = status;
    ui::Button* share = ui::CreateButton(c, "ShareButton", "SHARE PICTURE", ui::ButtonStyle::Accent);
    share->rect().Place({0.5f, 0}, {side ? 520.0f : 0.0f, side ? 30.0f : 40.0f}, {560, ui::kMinTouch});
    if (ui::Text* t = share->gameObject()->GetComponentInChildren<ui::Text>()) t->fontSize = 44;
    OnClick(share, g, [](SandboxGallery& x) { x.Share(); });

    // The question before a full slot is replaced.
    ui::Image* qBackdrop = ui::CreatePanel(panel, "ReplacePanel", Theme::backdrop);
    ui::Image* q = ui::CreateCard(qBackdrop->gameObject(), "Card", {800, 480});
    q->rect().Place({0.5f, 0.5f}, {0, 0}, {800, 480});
    Label(q->gameObject(), "Question", "REPLACE THIS WORLD?", 56, Theme::ink)->rect().Place({0.5f, 1}, {0, -60}, {740, 90});
    ui::Text* body = Label(q->gameObject(), "Body", "The world saved in this slot will be lost.", 36, Theme::inkSoft, false);
    body->wrap = true;
    body->rect().Place({0.5f, 1}, {0, -160}, {680, 100});
    ui::Button* keep = ui::CreateButton(q->gameObject(), "KeepButton", "KEEP", ui::ButtonStyle::Secondary);
    keep->rect().Place({0.5f, 0}, {-180, 44}, {320, ui::kMinTouch});
    OnClick(keep, g, [](SandboxGallery& x) { x.KeepSlot(); });
    ui::Button* replace = ui::CreateButton(q->gameObject(), "ReplaceButton", "REPLACE", ui::ButtonStyle::Danger);
    replace->rect().Place({0.5f, 0}, {180, 44}, {320, ui::kMinTouch});
    OnClick(replace, g, [](SandboxGallery& x) { x.ConfirmReplace(); });
    qBackdrop->gameObject()->SetActive(false);

    gallery.panel = panel;
    gallery.replacePanel = qBackdrop->gameObject();
    panel->SetActive(false);
}

}  // namespace

Vec2i SandboxGridSize(Vec2 playArea) {
    constexpr int kColumns = 200, kChunk = 25;
    if (!(playArea.x > 0 && playArea.y > 0)) return {kColumns, 350};
    const float rows = kColumns * playArea.y / playArea.x;
    const int chunks = static_cast<int>(std::lround(rows / kChunk));
    return {kColumns, std::clamp(chunks * kChunk, 150, 400)};
}

RectF SandboxLayout::PlayArea(Vec2 screen, float canvasScale, float top, float bottom, Vec2i grid) {
    const float y0 = bottom * canvasScale;
    const float h = std::max(1.0f, screen.y - (top + bottom) * canvasScale);
    RectF r{0, y0, screen.x, h};
    if (grid.x <= 0 || grid.y <= 0) return r;
    const float want = float(grid.x) / float(grid.y);
    if (r.width / r.height > want) {
        const float w = r.height * want;
        r.x = (screen.x - w) * 0.5f;
        r.width = w;
    } else {
        const float hh = r.width / want;
        r.y = y0 + (h - hh) * 0.5f;
        r.height = hh;
    }
    return r;
}

Vec2i SandboxLayout::GridFor(Vec2 screen, const ui::Canvas& canvas, float top, float bottom, float side) {
    const float scale = canvas.scaleFactor();
    const float column = std::max(1.0f, std::min(screen.x, canvas.size().x * scale) - side * scale);
    const float band = std::min(screen.y, canvas.size().y * scale);
    return SandboxGridSize({column, band - (top + bottom) * scale});
}

void SandboxLayout::Arrange() {
    if (!arrange) return;
    const bool sideways = ui::Canvas::SidewaysPhone();
    const Vec2i screen{Screen::width(), Screen::height()};
    if (arrangedSideways_ == sideways && arrangedScreen_ == screen) return;
    arrangedSideways_ = sideways;
    arrangedScreen_ = screen;
    arrange(sideways);
}

Vec2i SandboxLayout::FittingGrid() {
    Arrange();
    const ui::Canvas* cv = canvas.Get();
    if (!cv) return grid;
    return GridFor({float(Screen::width()), float(Screen::height())}, *cv, topBar, toolbar, sidePanel);
}

void SandboxLayout::Apply() {
    Arrange();
    Camera* c = cam.Get();
    const ui::Canvas* cv = canvas.Get();
    if (!c) return;
    const Vec2 screen{float(Screen::width()), float(Screen::height())};
    if (screen.x <= 0 || screen.y <= 0) return;
    // The canvas may be narrower than the screen (a landscape window): the
    // world stays inside its portrait column.
    const float sf = cv ? cv->scaleFactor() : 1.0f;
    const float column = cv ? std::min(screen.x, cv->size().x * sf) : screen.x;
    const float side = std::min(column - 1, sidePanel * sf);
    // The canvas may also be shorter than the screen (a screen built sideways, turned upright).
    const float band = cv ? std::min(screen.y, cv->size().y * sf) : screen.y;
    RectF area = PlayArea({column - side, band}, sf, topBar, toolbar, grid);
    area.x += (screen.x - column) * 0.5f;
    area.y += (screen.y - band) * 0.5f;
    area_ = area;
    // The view may be narrower than the canvas (the grid keeps its shape): the
    // button stays over the world rather than past its edge.
    if (ui::RectTransform* corner = cornerButton.Get(); corner && cv) {
        const float canvasRight = (screen.x + cv->size().x * sf) * 0.5f;
        corner->anchoredPosition.x = -(canvasRight - (area.x + area.width)) / sf - cornerMargin;
    }
    c->rect = {area.x / screen.x, area.y / screen.y, area.width / screen.x, area.height / screen.y};
    const Vec2i w = World();
    if (w.x == grid.x && w.y == grid.y) {
        c->orthographicSize = grid.y * 0.5f;
        c->transform().localPosition = {0, 0, c->transform().localPosition.z};
        return;
    }
    // A large world: a window of grid / zoom cells, kept inside the world.
    zoom = std::clamp(zoom, MinZoom(), 4.0f);
    const float halfW = grid.x * 0.5f / zoom, halfH = grid.y * 0.5f / zoom;
    const float maxX = std::max(0.0f, w.x * 0.5f - halfW), maxY = std::max(0.0f, w.y * 0.5f - halfH);
    center = {std::clamp(center.x, -maxX, maxX), std::clamp(center.y, -maxY, maxY)};
    c->orthographicSize = halfH;
    c->transform().localPosition = {center.x, center.y, c->transform().localPosition.z};
    if (DrawParticles* b = brush.Get())
        b->viewOfGrid = {(center.x - halfW) / w.x + 0.5f, (center.y - halfH) / w.y + 0.5f, 2 * halfW / w.x,
                         2 * halfH / w.y};
}

float SandboxLayout::MinZoom() const {
    const Vec2i w = World();
    return std::min(1.0f, std::max(float(grid.x) / float(w.x), float(grid.y) / float(w.y)));
}

int SandboxToolbar::ActivePick() const {
    const DrawParticles* b = brush.Get();
    if (!b) return -1;
    if (b->EreasePressed) return 11;
    if (b->rootsIndex >= 0 && b->numKeyPressed == b->rootsIndex) return 13;
    if (b->numKeyPressed == 3 && b->particleObjects.size() > 3 && b->particleObjects[3])
        return b->particleObjects[3]->texture == b->TreeDown && b->TreeDown ? 13 : 12;
    return b->numKeyPressed;
}

void SandboxToolbar::LateUpdate() {
    const DrawParticles* b = brush.Get();
    if (!b) return;
    const int active = ActivePick();
    for (PickButton& p : buttons)
        if (GameObject* ring = p.ring.Get(); ring && ring->activeSelf() != (p.number == active))
            ring->SetActive(p.number == active);
    if (ui::Text* size = sizeLabel.Get()) size->text = std::to_string(std::max(0, b->thickness));
    for (const PickButton& p : buttons) {
        if (p.number != active) continue;
        if (ui::Text* chip = chipLabel.Get()) chip->text = p.label;
        if (ui::Image* dot = chipDot.Get()) dot->color = p.color;
    }
}

void BuildFallingSand(SceneBuild& build) {
    // ---- cameras: a backdrop over the whole screen, the world's view over the play area ----
    CreateCamera({.name = "Backdrop Camera", .tag = "", .background = kBar, .depth = -1})->cullingMask = 0;
    Camera* cam = CreateCamera({.background = kNightBottom});
    GameObject* camGo = cam->gameObject();

    GameObject* canvasGo = ui::CreateCanvas("SandboxCanvas");
    auto* canvas = canvasGo->GetComponent<ui::Canvas>();
    canvas->followsScreen = true;  // the toolbar is arranged anew when the phone is turned
    // On a phone held sideways the toolbar is a panel at the right of the play
    // area, under the top bar, instead of a bar along the bottom.
    const bool sideways = ui::Canvas::SidewaysPhone();
    const float toolbarHeight = sideways ? 0 : kToolbar, sidePanel = sideways ? kSidePanel : 0;
    const Vec2i grid = SandboxLayout::GridFor({float(Screen::width()), float(Screen::height())}, *canvas, kTopBar,
                                              toolbarHeight, sidePanel);

    auto* layout = camGo->AddComponent<SandboxLayout>();
    layout->cam = cam;
    layout->canvas = canvas;
    layout->topBar = kTopBar;
    layout->toolbar = toolbarHeight;
    layout->sidePanel = sidePanel;
    layout->grid = grid;

    // ---- the world ----
    SandboxMaterials materials = LoadMaterials();
    SandWorldDef def;
    def.simWidth = grid.x;
    def.simHeight = grid.y;
    def.chunkWidth = 25;
    def.chunkHeight = 25;
    def.materials = materials.registry;
    def.air = materials.air;
    def.library = materials.library;
    def.backGroundColor = kNightBottom;
    def.pixelsPerUnit = 100;
    def.setUp = false;  // before the first frame, once the registry has sorted its list
    def.name = "FallingSandWorld";
    ParticleLogic* logic = CreateSandWorld(def).logic;
    // One world unit per cell, centred on the origin.
    logic->transform().localScale = {float(grid.x), float(grid.y), 1};
    if (materials.air) materials.air->texture = NightSky(grid.x, grid.y);

    GameObject* brushGo = GameObject::Create("DrawParticles");
    auto* brush = brushGo->AddComponent<DrawParticles>();
    brush->particleLogic = logic;
    brush->particleObjects = materials.brush;
    if (kRootsIndex < int(materials.brush.size()) && materials.brush[kRootsIndex] &&
        materials.brush[kRootsIndex]->name == "Roots")
        brush->rootsIndex = kRootsIndex;
    brush->thickness = kStartThickness;
    brush->paintUnderUI = false;  // a tap on the toolbar picks, it does not also paint the floor
    auto* paintSound = brushGo->AddComponent<BrushSound>();
    paintSound->brush = brush;
    paintSound->source = brushGo->AddComponent<AudioSource>();
    build.Stage([h = brush->handle<DrawParticles>(), grid] {
        DrawParticles* b = h.Get();
        if (!b) return;
        b->TreeUp = TreePictures::TreeUp(grid.x, grid.y);
        b->TreeDown = TreePictures::TreeDown(grid.x, grid.y);
        if (b->particleObjects.size() > 3 && b->particleObjects[3]) b->particleObjects[3]->texture = b->TreeUp;
        if (b->rootsIndex >= 0 && b->rootsIndex < int(b->particleObjects.size()) && b->particleObjects[b->rootsIndex])
            b->particleObjects[b->rootsIndex]->texture = b->TreeDown;
    });

    // ---- contours and their debug view ----
    GameObject* contourGo = GameObject::Create("CreateParticleCollider");
    contourGo->transform.localScale = {def.pixelsPerUnit, def.pixelsPerUnit, 1};  // a cell is one unit
    auto* contours = contourGo->AddComponent<CreateParticleCollider>();
    contours->particleLogic = logic;
    contours->skipPhysicsFrames = 4;
    for (const char* name : {"Sand", "Water"}) {
        ParticleColliderGroup g;
        if (ParticleObject* m = FindIn(materials.brush, name)) g.particleObjects.push_back(m);
        contours->groups.push_back(std::move(g));
    }
    GameObject* overlayGo = GameObject::Create("ContourOverlay");
    overlayGo->AddComponent<ContourDebugOverlay>()->contours = contours;

    // ---- screen controls ----
    GameObject* gameplayGo = GameObject::Create("SandBoxGamePlay");
    auto* gameplay = gameplayGo->AddComponent<SandBoxGamePlay>();
    gameplayGo->AddComponent<SandboxChallenges>()->Brick = BrickSprite();

    // ---- top bar: the banner's room, with the title and the current material ----
    ui::Image* top = kit::TopBar(canvasGo, {.color = kBar, .height = kTopBar - kBannerSpace});
    // The bar's lower part, under the banner's room, holds its controls.
    const float barMiddle = -(kTopBar - kBannerSpace) * 0.5f;
    ui::Text* title = Label(top->gameObject(), "Title", "SANDBOX", 56, Rgba::White());
    title->alignment = TextAnchor::MiddleLeft;
    title->rect().Place({0, 0}, {44, -barMiddle}, {330, 90});
    title->rect().Pivot({0, 0.5f});
    ui::Image* chip = ui::CreateImage(top->gameObject(), "MaterialChip", Rgba{1, 1, 1, 0.12f}, 36);
    chip->raycastTarget = false;
    chip->rect().Place({1, 0}, {-36, -barMiddle}, {300, 80});
    chip->rect().Pivot({1, 0.5f});
    ui::Image* chipDot = ui::CreateImage(chip->gameObject(), "Dot", Rgba::White(), 20);
    chipDot->raycastTarget = false;
    chipDot->rect().Place({0, 0.5f}, {20, 0}, {40, 40});
    // SAVE opens the gallery (saving, opening and sharing worlds).
    ui::Button* save = ui::CreateButton(top->gameObject(), "SaveButton", "SAVE", ui::ButtonStyle::Gold);
    save->rect().Place({0.5f, 0}, {40, -barMiddle}, {220, ui::kMinTouch});
    save->rect().Pivot({0.5f, 0.5f});
    if (ui::Text* t = save->gameObject()->GetComponentInChildren<ui::Text>()) t->fontSize = 44;
    ui::Text* chipLabel = Label(chip->gameObject(), "Text", "SAND", ui::kMinText, Rgba::White());
    chipLabel->alignment = TextAnchor::MiddleLeft;
    chipLabel->rect().Place({0, 0.5f}, {76, 0}, {214, 60});

    // A hint that goes away by itself.
    kit::HintPill(canvasGo, "DRAW WITH YOUR FINGER", 36, Rgba{1, 1, 1, 0.16f}, -kTopBar - 40, {640, 80})
        ->gameObject()
        ->AddComponent<GetActiveParticle>()
        ->TimetoDisable = 4;

    // ---- toolbar ----
    ui::Image* card = ui::CreateImage(canvasGo, "Toolbar", Theme::panel, Theme::radius);
    card->shadowSize = Theme::shadow;
    card->shadowOffset = {0, 6};
    GameObject* content = ui::CreateUiObject(card->gameObject(), "Content");

    auto* toolbar = canvasGo->AddComponent<SandboxToolbar>();
    toolbar->brush = brush;
    toolbar->chipLabel = chipLabel;
    toolbar->chipDot = chipDot;

    const Handle<DrawParticles> brushHandle = brush;
    auto row = [&](const char* name, float top) {
        GameObject* r = ui::CreateUiObject(content, name);
        r->GetComponent<ui::RectTransform>()->Anchors({0, 1}, {1, 1}).Pivot({0.5f, 1});
        r->GetComponent<ui::RectTransform>()->anchoredPosition = {0, -top};
        r->GetComponent<ui::RectTransform>()->sizeDelta = {0, kButton + 64};
        return r;
    };
    auto treeIcon = [](bool up) { return Shapes::SpriteOf(TreePictures::TreeIcon(128, up)); };
    // Two rows of six along the bottom; sideways three rows of four (placed by
    // the arrangement below, which runs again when the phone is turned).
    GameObject* rowOne = row("MaterialsTop", 30);
    GameObject* rowTwo = row("MaterialsBottom", 30 + kButton + 70);
    GameObject* rowMiddle = row("MaterialsMiddle", 10 + 184);
    std::vector<ui::Button*> picks;
    for (int i = 0; i < 6; ++i) {
        const Pick& p = kRowOne[i];
        const ParticleObject* m = p.number < int(materials.brush.size()) ? materials.brush[p.number] : nullptr;
        picks.push_back(MaterialButton(rowOne, p, (i + 0.5f) / 6, ButtonColor(m), nullptr, *toolbar, brushHandle));
    }
    for (int i = 0; i < 6; ++i) {
        const Pick& p = kRowTwo[i];
        GameObject* r = rowTwo;
        const float slot = (i + 0.5f) / 6;
        if (p.number == 12 || p.number == 13) {
            // Tree on a leafy green, roots on soil brown: two different things.
            picks.push_back(MaterialButton(r, p, slot, p.number == 12 ? Rgba::Hex(0xDDF3D6) : Rgba::Hex(0xB08968),
                                           treeIcon(p.number == 12), *toolbar, brushHandle));
        } else if (p.number == 11) {
            picks.push_back(MaterialButton(r, p, slot, Theme::panelAlt, Shapes::SpriteOf(EraserIcon(128)), *toolbar,
                                           brushHandle));
        } else {
            const ParticleObject* m = p.number < int(materials.brush.size()) ? materials.brush[p.number] : nullptr;
            picks.push_back(MaterialButton(r, p, slot, ButtonColor(m), nullptr, *toolbar, brushHandle));
        }
    }
    // The icons of the tree and eraser buttons keep their own colours.
    for (const char* name : {"TreeUpButton/Icon", "TreeDownButton/Icon", "EraserButton/Icon"})
        if (GameObject* icon = rowTwo->FindChild(name)) {
            icon->GetComponent<ui::Image>()->color = Rgba::White();
            icon->GetComponent<ui::RectTransform>()->Stretch(kButton * 0.16f);
        }

    // Upright: a bar of two rows of six along the bottom. Sideways: a panel at the
    // right from under the top bar to below the screen (its right corners past its
    // edge), three rows of four. The layout runs this again when the phone is turned.
    // Each pick's button and its caption (a sibling in the row, "<Name>Label").
    std::vector<std::pair<Handle<GameObject>, Handle<GameObject>>> pickHandles;
    for (ui::Button* b : picks) {
        GameObject* go = b->gameObject();
        const std::string name = go->name.substr(0, go->name.size() - 6) + "Label";
        GameObject* caption = go->parent() ? go->parent()->FindChild(name) : nullptr;
        pickHandles.push_back({go->handle(), caption ? caption->handle() : Handle<GameObject>()});
    }
    layout->arrange = [card = Handle<ui::RectTransform>(&card->rect()),
                       content = Handle<ui::RectTransform>(content->GetComponent<ui::RectTransform>()),
                       rows = std::vector<Handle<GameObject>>{rowOne->handle(), rowMiddle->handle(), rowTwo->handle()},
                       pickHandles, l = Handle<SandboxLayout>(layout)](bool side) {
        SandboxLayout* lay = l.Get();
        ui::RectTransform *c = card.Get(), *inner = content.Get();
        const ui::Canvas* cv = lay ? lay->canvas.Get() : nullptr;
        if (!lay || !c || !inner || !cv) return;
        // Sideways the world's view (at most 4:3, its grid's widest shape) takes
        // the height under the top bar and the panel the width left beside it:
        // wide enough, it holds the picks in two rows of six.
        const Vec2 units = cv->size();
        const float panel =
            side ? std::clamp(units.x - (units.y - kTopBar) * 4 / 3 - 60, kSidePanel, units.x * 0.6f) : 0;
        const bool wide = panel >= 6 * 184 + 40;
        lay->toolbar = side ? 0 : kToolbar;
        lay->sidePanel = panel;
        if (side) {
            c->Anchors({1, 0}, {1, 1}).Pivot({1, 0});
            c->sizeDelta = {panel + Theme::radius, -kTopBar + Theme::radius};
            c->anchoredPosition = {Theme::radius, -Theme::radius};
        } else {
            c->Anchors({0, 0}, {1, 0}).Pivot({0.5f, 0});
            c->sizeDelta = {0, kToolbar + Theme::radius};
            c->anchoredPosition = {0, -Theme::radius};  // the lower corners sit below the screen
        }
        inner->Stretch(0, Theme::radius, side ? Theme::radius : 0, 0);
        const bool three = side && !wide;  // three rows of four
        const float tops[3] = {three ? 10.0f : 30.0f, 10 + 184, three ? 10 + 2 * 184.0f : 30 + kButton + 70};
        for (int r = 0; r < 3; ++r)
            if (GameObject* row = rows[size_t(r)].Get()) {
                row->GetComponent<ui::RectTransform>()->anchoredPosition = {0, -tops[r]};
                row->SetActive(three || r != 1);
            }
        const int perRow = three ? 4 : 6;
        for (size_t i = 0; i < pickHandles.size(); ++i) {
            GameObject* b = pickHandles[i].first.Get();
            GameObject* caption = pickHandles[i].second.Get();
            GameObject* row = rows[three ? i / 4 : (i < 6 ? 0 : 2)].Get();
            if (!b || !row) continue;
            const float slot = (float(i % size_t(perRow)) + 0.5f) / perRow;
            if (b->parent() != row) b->SetParent(row, false);
            b->GetComponent<ui::RectTransform>()->Anchor({slot, 1}).Pos(0, -kButton * 0.5f);
            if (!caption) continue;
            if (caption->parent() != row) caption->SetParent(row, false);
            caption->GetComponent<ui::RectTransform>()->Anchor({slot, 1}).Pos(0, -kButton - 34);
        }
    };
    layout->Arrange();

    // Home, brush size, restart.
    GameObject* controls = ui::CreateUiObject(content, "Controls");
    controls->GetComponent<ui::RectTransform>()->Anchors({0, 0}, {1, 0}).Pivot({0.5f, 0});
    controls->GetComponent<ui::RectTransform>()->anchoredPosition = {0, 20};
    controls->GetComponent<ui::RectTransform>()->sizeDelta = {0, ui::kMinTouch + 8};
    kit::HomeButton(controls, {.anchor = {0, 0.5f},
                               .offset = {40, 0},
                               .style = ui::ButtonStyle::Primary,
                               .home = ui::Call(gameplay, [](SandBoxGamePlay& g) { g.Home(); })});
    ui::Button* restart = ui::CreateIconButton(controls, "RestartButton",
                                               Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Restart, 128)),
                                               ui::ButtonStyle::Accent, ui::kMinTouch);
    restart->rect().Place({1, 0.5f}, {-40, 0}, {ui::kMinTouch, ui::kMinTouch});
    OnClick(restart, Handle<SandBoxGamePlay>(gameplay), [](SandBoxGamePlay& g) { g.Restart(); });

    // Between the two round buttons: caption, slider (taking what width is left), size bubble.
    ui::Text* sizeCaption = Label(controls, "SizeCaption", "SIZE", ui::kMinText, Theme::inkSoft);
    sizeCaption->alignment = TextAnchor::MiddleLeft;
    sizeCaption->rect().Place({0, 0.5f}, {196, 0}, {110, 60});
    ui::Slider* slider = ui::CreateSlider(controls, "ThicknessSlider", kMinThickness, kMaxThickness, kStartThickness);
    slider->wholeNumbers = true;
    slider->rect().Anchors({0, 0.5f}, {1, 0.5f}).Pivot({0.5f, 0.5f});
    // The track starts clear of the caption, so the handle at size 1 does not cover it.
    slider->rect().sizeDelta = {-(340 + 290), ui::kMinTouch};
    slider->rect().anchoredPosition = {(340 - 290) * 0.5f, 0};
    slider->onValueChanged.AddListener([b = brushHandle, s = Handle<ui::Slider>(slider)](float) {
        DrawParticles* d = b.Get();
        const ui::Slider* sl = s.Get();
        if (d && sl) d->GetScrollThickness(*sl);
    });
    ui::Image* bubble = ui::CreateImage(controls, "SizeBubble", Theme::primary, 36);
    bubble->raycastTarget = false;
    bubble->rect().Place({1, 0.5f}, {-196, 0}, {76, 76});
    ui::Text* sizeLabel = Label(bubble->gameObject(), "Text", std::to_string(kStartThickness), 38, Rgba::White());
    sizeLabel->rect().Stretch();
    toolbar->sizeLabel = sizeLabel;

    // ---- the unlock panel, above everything ----
    GameObject* modal = ui::CreateCanvas("UnlockCanvas", 20);
    BuildUnlockPanel(modal, *brush);

    // ---- the gallery, above the toolbar ----
    GameObject* galleryCanvas = ui::CreateCanvas("GalleryCanvas", 10);
    auto* gallery = galleryCanvas->AddComponent<SandboxGallery>();
    gallery->particleLogic = logic;
    BuildGallery(galleryCanvas, *gallery);
    OnClick(save, Handle<SandboxGallery>(gallery), [](SandboxGallery& x) { x.OpenSave(); });

    // ---- the world size: today's, or large (panned and pinch-zoomed) ----
    layout->brush = brush;
    auto* worldSize = camGo->AddComponent<SandboxWorldSize>();
    worldSize->logic = logic;
    worldSize->brush = brush;
    worldSize->layout = layout;
    worldSize->small = grid;
    // The pictures made for the grid's size (the sky of empty cells, the tree's looks).
    worldSize->onResized = [air = materials.air, b = brushHandle](Vec2i size, bool keptCells) {
        if (air) air->texture = NightSky(size.x, size.y);
        DrawParticles* d = b.Get();
        if (!d) return;
        // As at set-up: the tree wears TreeUp, the roots (their own material, when there)
        // TreeDown; without one, material 3 keeps the look it had.
        ParticleObject* tree = d->particleObjects.size() > 3 ? d->particleObjects[3] : nullptr;
        const bool down = d->rootsIndex < 0 && tree && d->TreeDown && tree->texture == d->TreeDown;
        // Tree cells that were kept show the same part of the picture as before.
        const auto keep = [keptCells](std::shared_ptr<Image> fresh, const std::shared_ptr<Image>& old) {
            return keptCells ? KeepPicturePlace(std::move(fresh), old.get()) : fresh;
        };
        d->TreeUp = keep(TreePictures::TreeUp(size.x, size.y), d->TreeUp);
        d->TreeDown = keep(TreePictures::TreeDown(size.x, size.y), d->TreeDown);
        if (tree) tree->texture = down ? d->TreeDown : d->TreeUp;
        if (d->rootsIndex >= 0 && d->rootsIndex < int(d->particleObjects.size()) &&
            d->particleObjects[d->rootsIndex])
            d->particleObjects[d->rootsIndex]->texture = d->TreeDown;
    };
    gallery->fitWorld = [h = Handle<SandboxWorldSize>(worldSize)](int width, int height) {
        if (SandboxWorldSize* w = h.Get()) w->FitWorld(width, height);
    };
    ui::Button* sizeButton = ui::CreateButton(canvasGo, "WorldSizeButton", "BIG", ui::ButtonStyle::Secondary);
    // Under the hint that shows for the first seconds, at the right of the play area.
    sizeButton->rect().Place({1, 1}, {-30, -kTopBar - 150}, {240, ui::kMinTouch});  // x: the layout's
    layout->cornerButton = Handle<ui::RectTransform>(&sizeButton->rect());
    if (ui::Text* t = sizeButton->gameObject()->GetComponentInChildren<ui::Text>()) {
        t->fontSize = 44;
        worldSize->label = t;
    }
    OnClick(sizeButton, Handle<SandboxWorldSize>(worldSize), [](SandboxWorldSize& w) { w.ToggleWorldSize(); });
}

}  // namespace sandsmash
