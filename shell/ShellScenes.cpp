/*
 * Builds the object trees of the entry scene, the main menu and the mode selection in code:
 * cameras, canvases, panels, buttons and the components behind them. The entry scene creates the
 * SceneLoader with its loading panel and hands it handles to the parts it drives. The two menu
 * scenes first create an object carrying the handler components, then buttons whose clicks reach
 * those handlers through handles, so the handlers have to exist before the buttons are wired.
 * Animation tracks find their targets by object name, which ties the names given here to the
 * controllers. Each layout is chosen once, while its scene is built, from whether the phone is
 * held sideways.
 */
#include "shell/ShellScenes.h"

#include <algorithm>

#include "engine/core/PreferenceStore.h"

#include <functional>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Shapes.h"
#include "engine/services/AdsFacade.h"
#include "engine/services/HouseAdsView.h"
#include "engine/ui/UiBuilder.h"
#include "shell/AdPoints.h"
#include "shell/AnalyticsManager.h"
#include "shell/BackNavigation.h"
#include "shell/GameCatalogue.h"
#include "shell/InterstitialAdController.h"
#include "shell/LoadingVisuals.h"
#include "shell/MainMenuSandBox.h"
#include "shell/ModeSelectionSandBox.h"
#include "shell/RemoteConfigManager.h"
#include "shell/RewardedAdController.h"
#include "shell/SceneLoader.h"

namespace sandsmash {

using ui::Theme;

namespace {

// The remove-ads button says so once ads are off, so the purchase shows.
class NoAdsCaption : public Component {
public:
    // The button's own label, assigned by MainMenuButtons right after the component is added. An
    // empty handle leaves Update with nothing to do.
    Handle<ui::Text> text;
    // Polls the ads state instead of waiting for a click, so the caption also changes when ads are
    // turned off by another route. The label is written only when the wording differs.
    void Update() override {
        ui::Text* t = text.Get();
        const char* want = AdsFacade::AdsRemoved() ? "ADS REMOVED" : "NO ADS";
        if (t && t->text != want) t->text = want;
    }
    const char* TypeName() const override { return "NoAdsCaption"; }
};

// UI space kept free at the top for the banner the loader shows.
constexpr float kBannerSpace = ui::kBannerRoom;

// Quitting is the program's to do where it owns its window; a page is only left.
#ifdef __EMSCRIPTEN__
constexpr bool kCanQuit = false;
#else
// Decides whether the settings card gets a quit button and the extra height for it, and whether
// the main menu has a quit panel at all. It is tested with a plain if, so both variants are
// compiled on every platform.
constexpr bool kCanQuit = true;
#endif

const Rgba kSandLight = Rgba::Hex(0xFFD9A0);
const Rgba kSandDeep = Rgba::Hex(0xF4A259);
const Rgba kNight = Rgba::Hex(0x3A2F8F);

void MakeCamera(Rgba background) { CreateCamera({.background = background}); }

// A canvas as a child of `parent` (the loader's panel lives under the loader).
GameObject* ChildCanvas(GameObject* parent, const char* name, int sortingOrder) {
    GameObject* go = GameObject::Create(name, parent);
    go->layer = LayerMask::kUI;
    go->AddComponent<ui::RectTransform>();
    go->AddComponent<ui::Canvas>()->sortingOrder = sortingOrder;
    return go;
}

// Rolling dunes along the bottom edge: two wide rounded shapes, back and front.
// Their outer sides stay on the canvas' edges: a landscape window shows the
// portrait column with bands beside it, and a dune must not spill into those.
constexpr float kDuneBackX = 0, kDuneFrontX = 0;
// The object names and resting heights (-520 and -600) are repeated in the loading panel's
// animation, so a change here has to be made there too. At rest the back dune shows 840 - 520 =
// 320 units above the bottom edge and the front one 860 - 600 = 260. The animation's far ends,
// -900 and -1000, put both completely below the edge.
void Dunes(GameObject* parent, Rgba back, Rgba front) {
    ui::Image* far = ui::CreateImage(parent, "DuneBack", back, 420);
    far->raycastTarget = false;
    far->rect().Place({0, 0}, {kDuneBackX, -520}, {1300, 840});
    ui::Image* near = ui::CreateImage(parent, "DuneFront", front, 460);
    near->raycastTarget = false;
    near->rect().Place({1, 0}, {kDuneFrontX, -600}, {1400, 860});
}

// The round badge of the collection: an hourglass of sand on an orange disc.
void LogoBadge(GameObject* parent, Vec2 anchor, Vec2 offset, float size) {
    // Every measure derives from the size, so the badge scales as a whole: 330 gives a corner
    // radius of 165, which makes the square a disc, and a ring about 15 wide. The parts ignore
    // raycasts so that a decoration does not catch taps.
    ui::Image* disc = ui::CreateImage(parent, "LogoBadge", Theme::accent, size * 0.5f);
    disc->raycastTarget = false;
    disc->shadowSize = 26;
    disc->shadowOffset = {0, -12};
    disc->rect().Place(anchor, offset, {size, size});
    ui::Image* ring = ui::CreateImage(disc->gameObject(), "Ring", Rgba::White().WithAlpha(0.9f), size * 0.5f);
    ring->ringWidth = size * 0.045f;
    ring->raycastTarget = false;
    ring->rect().Stretch(size * 0.06f);
    // Points are fractions of the sprite's width and height. The two middle points at 0.44 and
    // 0.56 form the narrow neck.
    auto glass = Shapes::Polygon(256, 256, {{0.18f, 0.92f}, {0.82f, 0.92f}, {0.56f, 0.5f}, {0.82f, 0.08f},
                                            {0.18f, 0.08f}, {0.44f, 0.5f}});
    ui::Image* g = ui::CreateImage(disc->gameObject(), "Hourglass", Rgba::White());
    g->sprite = Shapes::SpriteOf(glass);
    g->raycastTarget = false;
    g->rect().Stretch(size * 0.22f);
    auto pile = Shapes::Polygon(256, 128, {{0.05f, 0}, {0.95f, 0}, {0.5f, 0.9f}});
    ui::Image* p = ui::CreateImage(disc->gameObject(), "Sand", Theme::gold);
    p->sprite = Shapes::SpriteOf(pile);
    p->raycastTarget = false;
    // The pile has to sit inside the lower bulb. The glass is inset by 0.22 of the size and its
    // foot is at 0.08 of the remaining 0.56, so the foot lies at about 0.265; the pile starts just
    // above it at 0.28 and ends at 0.43, below the neck at 0.5.
    p->rect().Place({0.5f, 0}, {0, size * 0.28f}, {size * 0.34f, size * 0.15f});
}

// Adds a handler beside those already on the button. The builders call it twice per button, once
// for the click sound and once for the action, and it returns the button so that calls can be
// nested.
ui::Button* OnClick(ui::Button* b, std::function<void()> fn) {
    b->onClick.AddListener(std::move(fn));
    return b;
}

using ui::Call;  // a handler bound through a handle: a stale binding does nothing

}  // namespace

// ---------------------------------------------------------------- entry scene

void BuildEntryScene(SceneBuild&) {
    MakeCamera(kNight);

    // What the house ads promote, drawn like the menu's cards.
    ads::HouseAdsNetwork::Instance().creatives = HouseAdCreatives();
    // Draws the promoted game's art when the creative's scene name matches a catalogue value; for
    // any other name the parent stays empty. This hook and the creatives are in place before the
    // SceneLoader is added further down, which is when the ads facade gets initialised.
    ads::HouseAdsView::drawArt = [](GameObject* parent, const ads::HouseAdCreative& c, float size) {
        SceneName game;
        if (TryParseSceneName(c.sceneName.c_str(), game)) AddGameArt(parent, game, size);
    };

    // The loader and its panel: the panel objects are the loader's children,
    // so they stay with it when the entry scene is gone.
    GameObject* loaderGo = GameObject::Create("SceneLoader");
    // The screen holds two kinds of children: the animated panel, and beside it the words and the
    // percentage. The panel's fade acts on its own group, so it does not reach the other two,
    // which have to be shown and hidden separately.
    GameObject* screen = ChildCanvas(loaderGo, "LoadingScreen", 1000);

    // The Animator added later sits on this object, so an empty track path means the object
    // itself, and its fades drive this CanvasGroup. The card and the dunes must stay its children
    // under their present names for the tracks to find them.
    GameObject* loading = ui::CreateUiObject(screen, "Loading");
    loading->AddComponent<ui::CanvasGroup>();
    ui::Image* bg = ui::CreateBackground(loading, Rgba::Hex(0x4B3FC4), Rgba::Hex(0x8E7CF8));
    bg->raycastTarget = true;  // the game below gets no taps through the panel
    GameObject* rain = ui::CreateUiObject(loading, "SandRain");
    rain->AddComponent<SandRain>();
    Dunes(loading, Rgba::Hex(0xFFC98A).WithAlpha(0.55f), kSandDeep.WithAlpha(0.9f));

    // Sideways the card stands left of the ring, under the banner's room.
    const bool side = ui::Canvas::SidewaysPhone();
    // Serves both as the card's placement and as the end point of its slide in the animation, so
    // the card comes to rest exactly where it was laid out in either orientation.
    const Vec3 cardAt = side ? Vec3{-420, -kBannerSpace * 0.5f, 0} : Vec3{0, 260, 0};
    // The two offsets have different origins: the ring is measured up from the bottom centre, the
    // words from the middle of the screen. Sideways both share x = 620, opposite the card at -420.
    const Vec2 ringAt = side ? Vec2{620, 500} : Vec2{0, 420}, wordsAt = side ? Vec2{620, -300} : Vec2{0, -250};
    GameObject* card = ui::CreateUiObject(loading, "Card");
    card->GetComponent<ui::RectTransform>()->Place({0.5f, 0.5f}, {cardAt.x, cardAt.y}, {900, 760});
    LogoBadge(card, {0.5f, 1}, {0, 0}, 330);
    ui::Label(card, "Title", "SAND SMASH", 124, Rgba::White(), {0.5f, 0}, {0, 200}, {1040, 170}, true, true);
    ui::Label(card, "Tagline", "FIVE GAMES  \xc2\xb7  ONE TAP", 46, Rgba::White().WithAlpha(0.85f),
              {0.5f, 0}, {0, 110}, {900, 70}, true, false, ui::Wrap::AtBox);

    auto ctl = std::make_shared<AnimatorController>();
    ctl->name = "LoadingPanel";
    ctl->AddState("Idle");
    // The tracks have to finish within the loader's kPanelInSeconds of 1 s. The longest is the
    // front dune, which starts at 0.05 s and runs 0.8 s, ending at 0.85 s.
    ctl->AddState("LoadingIn")
        .Fade("", 0, 1, 0.35f, Ease::OutQuad)
        .Scale("Card", {0.7f, 0.7f, 1}, {1, 1, 1}, 0.6f, Ease::OutBack, 0.1f)
        .Move("Card", cardAt + Vec3{0, 160, 0}, cardAt, 0.6f, Ease::OutCubic, 0.1f)
        .Move("DuneBack", {kDuneBackX, -900, 0}, {kDuneBackX, -520, 0}, 0.7f, Ease::OutCubic)
        .Move("DuneFront", {kDuneFrontX, -1000, 0}, {kDuneFrontX, -600, 0}, 0.8f, Ease::OutCubic, 0.05f);
    // Card and dunes leave first, and the fade starts at 0.35 s and ends at 0.8 s, inside
    // kPanelOutSeconds. With the quadratic ease the alpha falls to 0.5 after about 0.71 of the
    // fade, near 0.67 s, and from there on taps reach the scene below.
    ctl->AddState("LoadingOut")
        .Scale("Card", {1, 1, 1}, {1.12f, 1.12f, 1}, 0.5f, Ease::InCubic)
        .Move("DuneBack", {kDuneBackX, -520, 0}, {kDuneBackX, -900, 0}, 0.6f, Ease::InCubic)
        .Move("DuneFront", {kDuneFrontX, -600, 0}, {kDuneFrontX, -1000, 0}, 0.6f, Ease::InCubic)
        .Fade("", 1, 0, 0.45f, Ease::InQuad, 0.35f);
    auto* animator = loading->AddComponent<Animator>();
    animator->controller = ctl;
    // The old scene keeps running under the panel and may change the time scale; unscaled time
    // keeps the panel moving even when that scale is 0.
    animator->updateMode = Animator::UpdateMode::UnscaledTime;

    // Starts inactive because the words belong to the middle of the sequence only; the loader
    // switches them through the handle it is given below.
    GameObject* words = ui::CreateUiObject(screen, "TextAnimatorPlayer");
    words->GetComponent<ui::RectTransform>()->Place({0.5f, 0.5f}, wordsAt, {900, 140});
    words->AddComponent<TextWave>();
    words->SetActive(false);

    ui::Text* percent = ui::Label(screen, "Perecentage", "0%", 64, Rgba::White(), {0.5f, 0},
                                  ringAt, {300, 120}, true, false, ui::Wrap::AtBox);
    ui::Image* ringFill = ui::CreateRadialGauge(percent->gameObject(), "Ring", Theme::gold, 0, 250, 22);
    // The gauge call returns the moving fill, and its parent is the faint full circle behind it.
    // This relies on that parent carrying an Image. Restyling the parent centres the whole gauge
    // on the label.
    ui::Image* track = ringFill->gameObject()->parent()->GetComponent<ui::Image>();
    track->color = Rgba::White().WithAlpha(0.22f);
    track->rect().Place({0.5f, 0.5f}, {0, 0}, {250, 250});
    // The ring component and the gauge live on or under the label's object, so hiding the label
    // hides them with it.
    auto* ring = percent->gameObject()->AddComponent<PercentRing>();
    ring->label = percent;
    ring->fill = ringFill;

    // Deactivated only after the whole panel is built; a loading sequence activates it when
    // needed.
    screen->SetActive(false);

    // The loader reaches its panel through these four handles and not by name, so all of them have
    // to be filled before the first LoadNext.
    auto* loader = loaderGo->AddComponent<SceneLoader>();
    loader->LoadingScreen = screen->handle();
    loader->Loading = loading->handle();
    loader->Perecentage = percent;
    loader->textAnimatorPlayer = words->handle();

    // These objects stand outside the loader's tree, so being the loader's child is not what could
    // carry them across a scene change.
    GameObject* services = GameObject::Create("Services");
    services->AddComponent<AnalyticsManager>();
    services->AddComponent<RemoteConfigManager>();
    GameObject::Create("BackNavigation")->AddComponent<BackNavigation>();  // Escape and the phone's back key
    GameObject* adsGo = GameObject::Create("AdControllers");
    adsGo->AddComponent<InterstitialAdController>();
    adsGo->AddComponent<RewardedAdController>();
}

// ---------------------------------------------------------------- main menu

namespace {

// On a phone held sideways the title stands in the left half and the buttons
// in the right one, both under the banner's room.
constexpr float kSideTitleX = 0.28f, kSideButtonsX = 0.72f;
// The offset from the canvas' centre line of a point at `fraction` of its width.
float SideOffset(GameObject* canvas, float fraction) {
    // The callers anchor to the centre line, so a fraction has to become a signed distance from
    // it. On a canvas 2400 wide, 0.28 gives -528 and 0.72 gives 528. The canvas needs its final
    // size by the time this runs.
    return (fraction - 0.5f) * canvas->GetComponent<ui::Canvas>()->size().x;
}

// All heights hang from one line under the banner's room, so the block moves as a whole. Below
// that line the badge takes 0 to 270, the title 300 to 470 and the tagline pill 490 to 570.
void MainMenuTitle(GameObject* canvas) {
    const bool side = ui::Canvas::SidewaysPhone();
    const float x = side ? SideOffset(canvas, kSideTitleX) : 0, drop = side ? 20 : 40;
    LogoBadge(canvas, {0.5f, 1}, {x, -kBannerSpace - drop}, 270);
    ui::Label(canvas, "Title", "SAND SMASH", 128, Rgba::White(), {0.5f, 1}, {x, -kBannerSpace - drop - 300},
              {1060, 170}, true, true);
    ui::Image* pill = ui::CreateImage(canvas, "Tagline", Rgba::White().WithAlpha(0.2f), 40);
    pill->raycastTarget = false;
    pill->rect().Place({0.5f, 1}, {x, -kBannerSpace - drop - 490}, {520, 80});
    ui::Label(pill->gameObject(), "Text", "5 GAMES IN 1", 44, Rgba::White(), {0.5f, 0.5f}, {0, 0},
              {520, 80}, true, false, ui::Wrap::AtBox);
}

// The question the back key asks on the main menu before the game quits.
void QuitPanel(GameObject* canvas, MainMenu* extra, const std::function<void()>& click) {
    GameObject* panel = ui::CreateUiObject(canvas, "QuitPanel");
    ui::CreatePanel(panel, "Backdrop", Theme::backdrop);  // takes the taps meant for the menu below
    ui::Image* sheet = ui::CreateCard(panel, "Card", {860, 560});
    sheet->rect().Place({0.5f, 0.5f}, {0, 40}, {860, 560});
    GameObject* s = sheet->gameObject();
    ui::Label(s, "Heading", "QUIT THE GAME?", Theme::headingSize, Theme::ink, {0.5f, 1}, {0, -80},
              {780, 110}, true, false, ui::Wrap::AtBox);
    ui::Label(s, "Saved", "Your progress is saved.", 44, Theme::inkSoft, {0.5f, 1}, {0, -190},
              {780, 70}, false, false, ui::Wrap::AtBox);
    // The component sits on the panel it controls and receives the panel and its opening animation
    // as handles. Nothing in this function shows the panel; it only prepares it and leaves it
    // hidden.
    auto* confirm = panel->AddComponent<QuitConfirm>();
    confirm->panel = panel->handle();
    ui::Button* stay = ui::CreateButton(s, "CloseQuitPanelButton", "STAY", ui::ButtonStyle::Secondary);
    stay->rect().Place({0.5f, 0}, {-200, 80}, {360, 150});
    OnClick(stay, click);
    OnClick(stay, Call(confirm, [](QuitConfirm& q) { q.CloseQuitPanel(); }));
    ui::Button* quit = ui::CreateButton(s, "ExitGameButton", "QUIT", ui::ButtonStyle::Danger);
    quit->rect().Place({0.5f, 0}, {200, 80}, {360, 150});
    OnClick(quit, click);
    // Quitting goes to the same MainMenu::ExitGame as the settings card's button, while staying
    // only concerns the panel's own component.
    OnClick(quit, Call(extra, [](MainMenu& m) { m.ExitGame(); }));

    // The empty path fades the panel's CanvasGroup, backdrop included, while only the child named
    // Card grows. The unscaled update mode lets the popup open whatever the time scale is.
    auto popup = std::make_shared<AnimatorController>();
    popup->AddState("Open").Fade("", 0, 1, 0.18f).Scale("Card", {0.85f, 0.85f, 1}, {1, 1, 1}, 0.3f, Ease::OutBack);
    panel->AddComponent<ui::CanvasGroup>();
    auto* anim = panel->AddComponent<Animator>();
    anim->controller = popup;
    anim->updateMode = Animator::UpdateMode::UnscaledTime;
    confirm->openAnimator = Handle<Animator>(anim);
    panel->SetActive(false);
}

void MainMenuButtons(GameObject* canvas, MainMenuSandBox* menu, MainMenu* extra) {
    // One click handler is shared by the buttons made here and by the quit panel. It is added
    // before each button's action.
    auto click = Call(extra, [](MainMenu& m) { m.ButtonClickSound(); });
    const bool side = ui::Canvas::SidewaysPhone();
    const float x = side ? SideOffset(canvas, kSideButtonsX) : 0;
    ui::Button* play = ui::CreateButton(canvas, "PlayButton", "PLAY", ui::ButtonStyle::Accent);
    // Sideways the column is stacked from the bottom edge: captions 40 to 100, round buttons 110
    // to 270, remove-ads 340 to 480, play 520 to 720. Upright, play and remove-ads are placed
    // around the screen's middle instead, so the two sets of offsets cannot be mixed.
    if (side) play->rect().Place({0.5f, 0}, {x, 520}, {660, 200});
    else play->rect().Place({0.5f, 0.5f}, {0, -40}, {660, 200});
    play->gameObject()->GetComponentInChildren<ui::Text>()->fontSize = 84;
    OnClick(play, click);
    OnClick(play, Call(menu, [](MainMenuSandBox& m) { m.ModeSelection(); }));

    ui::Button* noAds = ui::CreateButton(canvas, "NoAdsButton", "NO ADS", ui::ButtonStyle::Secondary);
    // Wide enough for "ADS REMOVED".
    if (side) noAds->rect().Place({0.5f, 0}, {x, 340}, {540, 140});
    else noAds->rect().Place({0.5f, 0.5f}, {0, -290}, {540, 140});
    OnClick(noAds, click);
    // The main menu's remove-ads: ads stop from now on and the banner goes at once.
    OnClick(noAds, Call(extra, [](MainMenu& m) { m.RemoveAds(); }));
    // Takes the text created with the button, so the caption change needs no second label.
    noAds->gameObject()->AddComponent<NoAdsCaption>()->text =
        Handle<ui::Text>(noAds->gameObject()->GetComponentInChildren<ui::Text>());

    // Round buttons along the bottom, each with its caption.
    GameObject* settingsPanel = nullptr;
    struct RoundButton {
        const char* name;
        const char* caption;
        Shapes::IconKind icon;
        ui::ButtonStyle style;
    };
    // The order of the rows matters: the actions are attached below by index, 0 for rating, 1 for
    // settings and 2 for privacy. Moving a row without moving its action would put the wrong
    // caption on a button.
    const RoundButton round[] = {{"RateButton", "RATE US", Shapes::IconKind::Star, ui::ButtonStyle::Gold},
                                 {"SettingsButton", "SETTINGS", Shapes::IconKind::Settings, ui::ButtonStyle::Secondary},
                                 {"PrivacyButton", "PRIVACY", Shapes::IconKind::Lock, ui::ButtonStyle::Secondary}};
    ui::Button* roundButtons[3] = {};
    for (int i = 0; i < 3; ++i) {
        const RoundButton& r = round[i];
        ui::Button* b = ui::CreateIconButton(canvas, r.name, Shapes::SpriteOf(Shapes::Icon(r.icon, 128)), r.style, 160);
        // The middle button stands on the column's centre and the others 280 to each side. The 260
        // wide captions then keep a gap of 20 between them.
        b->rect().Place({0.5f, 0}, {x + (i - 1) * 280.0f, side ? 110.0f : 330.0f}, {160, 160});
        ui::Label(canvas, (std::string(r.name) + "Caption").c_str(), r.caption, 36,
                  Theme::ink.WithAlpha(0.8f), {0.5f, 0}, {x + (i - 1) * 280.0f, side ? 40.0f : 210.0f}, {260, 60}, true,
                  false, ui::Wrap::AtBox);
        OnClick(b, click);
        roundButtons[i] = b;
    }
    // The settings button is missing here because its panel does not exist yet; it is wired once
    // the panel is complete.
    OnClick(roundButtons[0], Call(menu, [](MainMenuSandBox& m) { m.RateUs(); }));
    OnClick(roundButtons[2], Call(menu, [](MainMenuSandBox& m) { m.PrivacyPanel(); }));

    // Settings: music and sound sliders (stored volumes), and quitting the game.
    settingsPanel = ui::CreateUiObject(canvas, "SettingsPanel");
    ui::CreatePanel(settingsPanel, "Backdrop", Theme::backdrop);
    // A browser page cannot quit: there the card ends below the sliders.
    // Sideways the two sliders stand side by side on a wider, shorter card.
    const float sheetWidth = side ? 1560 : 900;
    // The quit button accounts for the difference between each pair of heights: 220 sideways and
    // 260 upright.
    const float sheetHeight = side ? (kCanQuit ? 660 : 440) : (kCanQuit ? 980 : 720);
    ui::Image* sheet = ui::CreateCard(settingsPanel, "Card", {sheetWidth, sheetHeight});
    sheet->rect().Place({0.5f, 0.5f}, {0, side ? -kBannerSpace * 0.5f : 40}, {sheetWidth, sheetHeight});
    GameObject* s = sheet->gameObject();
    ui::Label(s, "Heading", "SETTINGS", Theme::headingSize, Theme::ink, {0.5f, 1}, {0, -70},
              {700, 110}, true, false, ui::Wrap::AtBox);
    const char* sliderNames[] = {"MusicSlider", "SoundSlider"};
    const char* captions[] = {"MUSIC", "SOUND"};
    for (int i = 0; i < 2; ++i) {
        // Sideways the sliders are centred at -380 and 380; at 680 wide they leave 80 between them
        // and 60 to each side of the 1560 card. Upright they share the centre line and the second
        // pair sits 220 lower.
        const float y = side ? -220.0f : -250.0f - i * 220.0f, sx = side ? (i - 0.5f) * 760.0f : 0;
        ui::Label(s, (std::string(captions[i]) + "Caption").c_str(), captions[i], 44,
                  Theme::inkSoft, {0.5f, 1}, {side ? sx - 190 : -250.0f, y}, {300, 70}, true, false, ui::Wrap::AtBox)
            ->alignment = ui::TextAnchor::MiddleLeft;
        const char* key = i == 0 ? Audio::kMusicVolumeKey : Audio::kSoundVolumeKey;
        // The stored volume goes in at creation, before a listener is attached, so setting the
        // starting position does not reach the menu's change handlers. A volume not stored yet
        // falls back to the default.
        ui::Slider* slider =
            ui::CreateSlider(s, sliderNames[i], 0, 1, Prefs().GetFloat(key, Audio::kDefaultVolume));
        slider->rect().Place({0.5f, 1}, {sx, y - 80}, {side ? 680.0f : 720.0f, ui::kMinTouch});
        Handle<ui::Slider> sh(slider);
        Handle<MainMenuSandBox> mh(menu);
        // The handlers take the slider itself, so the value passed to the listener goes unused.
        // Both objects are held as handles, and if either is gone the change is dropped.
        slider->onValueChanged.AddListener([sh, mh, i](float) {
            MainMenuSandBox* m = mh.Get();
            ui::Slider* sl = sh.Get();
            if (!m || !sl) return;
            if (i == 0) m->OnMusicChange(*sl);
            else m->OnSoundChange(*sl);
        });
    }
    if (kCanQuit) {
        ui::Button* quit = ui::CreateButton(s, "QuitButton", "QUIT GAME", ui::ButtonStyle::Danger);
        quit->rect().Place({0.5f, 0}, {0, side ? 60.0f : 90.0f}, {520, 140});
        OnClick(quit, click);
        OnClick(quit, Call(extra, [](MainMenu& m) { m.ExitGame(); }));
    }
    ui::Button* close = ui::CreateIconButton(s, "CloseButton", Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Close, 96)),
                                             ui::ButtonStyle::Danger, 140);
    // Anchored to the card's top right corner and pushed out by 30 both ways, so the button
    // overlaps the edge.
    close->rect().Place({1, 1}, {30, 30}, {140, 140});
    OnClick(close, click);

    auto popup = std::make_shared<AnimatorController>();
    popup->AddState("Open").Fade("", 0, 1, 0.18f).Scale("Card", {0.85f, 0.85f, 1}, {1, 1, 1}, 0.3f, Ease::OutBack);
    settingsPanel->AddComponent<ui::CanvasGroup>();
    auto* popupAnim = settingsPanel->AddComponent<Animator>();
    popupAnim->controller = popup;
    popupAnim->updateMode = Animator::UpdateMode::UnscaledTime;
    Handle<GameObject> panel = settingsPanel->handle();
    // The panel is activated first and the popup is then played explicitly, so opening does not
    // depend on what activation alone does to the animator.
    OnClick(roundButtons[1], [panel] {
        if (GameObject* p = panel.Get()) {
            p->SetActive(true);
            if (auto* a = p->GetComponent<Animator>()) a->Play("Open");
        }
    });
    // Closing only hides the panel. There is nothing to confirm or collect, since the sliders
    // report each change as it happens.
    OnClick(close, [panel] {
        if (GameObject* p = panel.Get()) p->SetActive(false);
    });
    settingsPanel->SetActive(false);
    // Comes last so that the quit panel follows the menu's buttons and the settings panel among
    // the canvas's children.
    if (kCanQuit) QuitPanel(canvas, extra, click);
}

}  // namespace

void BuildMainMenu(SceneBuild& build) {
    MakeCamera(kNight);
    GameObject* canvas = ui::CreateCanvas("MainMenuCanvas");
    ui::CreateBackground(canvas, Theme::bgTop, Theme::bgBottom);
    ui::CreateUiObject(canvas, "SandRain")->AddComponent<SandRain>()->grains = 24;
    Dunes(canvas, kSandLight.WithAlpha(0.6f), kSandDeep);

    // Both handler components and the click source share one object. They are created here and not
    // in a stage, because the button stage binds to them.
    GameObject* handlers = GameObject::Create("MainMenu");
    auto* menu = handlers->AddComponent<MainMenuSandBox>();
    auto* extra = handlers->AddComponent<MainMenu>();
    auto* sfx = handlers->AddComponent<AudioSource>();
    sfx->clip = AudioClip::Synth(AudioClip::Kind::Click);
    sfx->volume = 0.7f;
    extra->ButtonSfx = sfx;

    // The rest in stages, one per frame of an asynchronous load.
    Handle<GameObject> c = canvas->handle();
    Handle<MainMenuSandBox> m(menu);
    Handle<MainMenu> x(extra);
    // Stages run after this function may have returned, so they capture handles by value and look
    // the objects up when they run. The title and the buttons do not depend on each other, but
    // both need the canvas.
    build.Stage([c] { MainMenuTitle(c.Get()); });
    build.Stage([c, m, x] { MainMenuButtons(c.Get(), m.Get(), x.Get()); });
}

// ---------------------------------------------------------------- mode selection

void BuildModeSelection(SceneBuild&) {
    MakeCamera(kNight);
    GameObject* canvas = ui::CreateCanvas("ModeSelectionCanvas");
    ui::CreateBackground(canvas, Theme::bgTop, Theme::bgBottom);
    ui::CreateUiObject(canvas, "SandRain")->AddComponent<SandRain>()->grains = 18;

    GameObject* handlers = GameObject::Create("ModeSelection");
    auto* modes = handlers->AddComponent<ModeSelectionSandBox>();
    // The interstitial point: between games, not at a game's start or on its retries.
    handlers->AddComponent<ShowAdInter>();
    auto* sfx = handlers->AddComponent<AudioSource>();
    sfx->clip = AudioClip::Synth(AudioClip::Kind::Click);
    sfx->volume = 0.7f;
    Handle<AudioSource> clickSource(sfx);
    // This scene plays its click source directly, without a handler component in between. The
    // lambda holds only a handle, so each button can keep its own copy, and a vanished source is
    // silent.
    auto click = [clickSource] {
        if (AudioSource* a = clickSource.Get()) a->Play();
    };

    ui::Button* home = ui::CreateIconButton(canvas, "HomeButton", Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Home, 128)),
                                            ui::ButtonStyle::Secondary, 140);
    home->rect().Place({0, 1}, {50, -kBannerSpace - 25}, {140, 140});
    OnClick(home, click);
    OnClick(home, Call(modes, [](ModeSelectionSandBox& m) { m.Home(); }));
    ui::Label(canvas, "Title", "CHOOSE A GAME", 76, Rgba::White(), {0.5f, 1},
              {40, -kBannerSpace - 40}, {760, 110}, true, false, ui::Wrap::AtBox)
        ->shadow = true;

    // Four game cards in two columns, then city smash across the width with its areas.
    struct Slot {
        // Pairs the scene whose art, colours and texts the card shows with the call made on a tap.
        // Nothing checks that the two agree, so they have to be changed together.
        SceneName game;
        Vec2 offset;
        std::function<void(ModeSelectionSandBox&)> open;
    };
    // On a screen taller than the reference, the spare height is shared above
    // the cards and below the city card, so the block stays together.
    const float spare = std::max(0.0f, canvas->GetComponent<ui::Canvas>()->size().y - 1920.0f) * 0.5f;
    // On a canvas 2400 high the spare is 240, so the cards start 435 below the banner's room and
    // the city card stands 330 above the bottom. At 1920 or less the spare is 0 and the offsets
    // are 195 and 90.
    float top = -kBannerSpace - 195 - spare;
    // Sideways all five cards stand in one row under the title, city smash last
    // with its areas in a column; the row is as wide as the canvas allows.
    const bool side = ui::Canvas::SidewaysPhone();
    const float canvasWidth = canvas->GetComponent<ui::Canvas>()->size().x;
    const float gap = 30, cityWidth = side ? 560 : 960;
    // Sideways the four cards share what is left after 80 of margin, four gaps and the city card.
    // A canvas 2400 wide gives (2400 - 80 - 120 - 560) / 4 = 410; from 2600 on the cap of 460
    // applies.
    const float cardWidth = side ? std::min(460.0f, (canvasWidth - 80 - 4 * gap - cityWidth) / 4) : 460;
    // The centre of the first card when the row as a whole is centred. With cards 410 wide the row
    // measures 4 * 440 + 560 = 2320, so this is -1160 + 205 = -955.
    const float rowLeft = -(4 * (cardWidth + gap) + cityWidth) * 0.5f + cardWidth * 0.5f;
    // The index means a place in the row sideways, but only left (even) or right (odd) upright.
    // That is why the lower two slots pass 2 and 3 in one case and 0 and 1 in the other.
    auto column = [&](int i) { return side ? rowLeft + i * (cardWidth + gap) : (i % 2 ? 250.0f : -250.0f); };
    if (side) top = -kBannerSpace - 170;
    // Upright the second row lies one card height of 460 plus a gap of 30 lower. Sideways there is
    // one row, so both heights are the same.
    const float below = side ? top : top - 490;
    const Slot slots[] = {
        {SceneName::FallingSand, {column(0), top}, [](ModeSelectionSandBox& m) { m.SandBox(); }},
        {SceneName::Loader, {column(1), top}, [](ModeSelectionSandBox& m) { m.SandboxChallenges(); }},
        {SceneName::CharacterSelectionKosmarSmash, {column(side ? 2 : 0), below}, [](ModeSelectionSandBox& m) { m.PlanetSmash(); }},
        {SceneName::StackBall, {column(side ? 3 : 1), below}, [](ModeSelectionSandBox& m) { m.StackBall(); }},
    };
    for (const Slot& slot : slots) {
        // The scene of each slot needs an entry in the game catalogue, because the result is used
        // directly for the colours, title and tagline.
        const GameInfo* g = FindGame(slot.game);
        ui::Image* cardBg = ui::CreateImage(canvas, (std::string(ToString(slot.game)) + "Card").c_str(), g->color,
                                            Theme::radius);
        cardBg->shadowSize = Theme::shadow;
        cardBg->rect().Place({0.5f, 1}, slot.offset, {cardWidth, 460});
        cardBg->sprite = Shapes::SpriteOf(Shapes::VerticalGradient(g->color, g->colorDeep));
        GameObject* c = cardBg->gameObject();
        auto* button = c->AddComponent<ui::Button>();
        // The entire card is the button, with its background as the graphic that responds.
        button->targetGraphic = Handle<ui::Graphic>(cardBg);
        ui::Image* halo = ui::CreateImage(c, "Halo", Rgba::White().WithAlpha(0.18f), 130);
        halo->raycastTarget = false;
        halo->rect().Place({0.5f, 1}, {0, -30}, {240, 240});
        GameObject* art = ui::CreateUiObject(c, "Art");
        art->GetComponent<ui::RectTransform>()->Place({0.5f, 1}, {0, -45}, {210, 210});
        AddGameArt(art, slot.game, 200);
        ui::Text* name = ui::Label(c, "Name", g->title, 50, Rgba::White(), {0.5f, 0}, {0, 112},
                                   {cardWidth - 20, 70}, true, true);
        // Card width varies sideways, so the name is allowed to shrink to fit its box.
        name->bestFit = true;
        ui::Label(c, "Tagline", g->tagline, ui::kMinText, Rgba::White().WithAlpha(0.92f), {0.5f, 0}, {0, 18},
                  {cardWidth - 30, 92}, false, false, ui::Wrap::AtBox);
        OnClick(button, click);
        OnClick(button, Call(modes, slot.open));
    }

    // Unlike the other cards this one gets no button of its own; only the area buttons on it open
    // the game.
    const GameInfo* city = FindGame(SceneName::CitySmash);
    ui::Image* cityCard = ui::CreateImage(canvas, "CitySmashCard", city->color, Theme::radius);
    cityCard->sprite = Shapes::SpriteOf(Shapes::VerticalGradient(city->color, city->colorDeep));
    cityCard->shadowSize = Theme::shadow;
    // column(4) assumes another card of normal width, so half the difference in width is added.
    // With cards of 410 that is 805 + 75 = 880, and the right edge at 1160 mirrors the row's left
    // edge.
    if (side) cityCard->rect().Place({0.5f, 1}, {column(4) + (cityWidth - cardWidth) * 0.5f, top}, {cityWidth, 460});
    else cityCard->rect().Place({0.5f, 0}, {0, 90 + spare}, {960, 440});
    GameObject* cc = cityCard->gameObject();
    GameObject* cityArt = ui::CreateUiObject(cc, "Art");
    cityArt->GetComponent<ui::RectTransform>()->Place({0, 1}, {side ? 50.0f : 40.0f, -40}, {200, 200});
    AddGameArt(cityArt, SceneName::CitySmash, 190);
    // Sideways: art, name and tagline on the left half, the areas on the right.
    const Vec2 nameAt = side ? Vec2{20, -270} : Vec2{270, -60}, nameBox = side ? Vec2{270, 80} : Vec2{640, 90};
    ui::Text* cityName = ui::Label(cc, "Name", city->title, side ? 44 : 60, Rgba::White(), {0, 1}, nameAt, nameBox,
                                   true, false, ui::Wrap::AtBox);
    cityName->alignment = side ? ui::TextAnchor::MiddleCenter : ui::TextAnchor::MiddleLeft;
    cityName->bestFit = side;
    ui::Text* cityTagline = ui::Label(cc, "Tagline", "Pick an area to smash", ui::kMinText, Rgba::White().WithAlpha(0.9f),
                                      {0, 1}, side ? Vec2{20, -350} : Vec2{270, -140},
                                      side ? Vec2{270, 90} : Vec2{640, 60}, false, false, ui::Wrap::AtBox);
    cityTagline->alignment = side ? ui::TextAnchor::MiddleCenter : ui::TextAnchor::MiddleLeft;
    const auto& areas = CityAreaNames();
    for (size_t i = 0; i < areas.size(); ++i) {
        ui::Button* b = ui::CreateButton(cc, std::string("Area") + std::to_string(i) + "Button", areas[i],
                                         ui::ButtonStyle::Secondary);
        // Centres the upright row around the card's middle: three areas stand at -300, 0 and 300,
        // taking 880 of the 960 width, and a fourth would no longer fit. Sideways x is unused and
        // the buttons go down the right side in steps of 146.
        float x = (static_cast<float>(i) - (areas.size() - 1) * 0.5f) * 300.0f;
        if (side) b->rect().Place({1, 1}, {-20, -18 - 146.0f * static_cast<float>(i)}, {250, ui::kMinTouch});
        else b->rect().Place({0.5f, 0}, {x, 44}, {280, ui::kMinTouch});
        ui::Text* label = b->gameObject()->GetComponentInChildren<ui::Text>();
        label->fontSize = ui::kMinText;
        label->wrap = false;
        label->bestFit = false;
        // The zero-based position in the area list is what CitySmash receives, so reordering the
        // names changes which area each label opens. It is captured by value because the click
        // comes long after the loop ends.
        int number = static_cast<int>(i);
        OnClick(b, click);
        OnClick(b, Call(modes, [number](ModeSelectionSandBox& m) { m.CitySmash(number); }));
    }
}

}  // namespace sandsmash
