/*
 * Builds the whole stack-ball scene in code and holds the small components that keep its view,
 * labels and death burst up to date. BuildStackBall reads the stored level, registers ring and
 * effect templates under names, then creates camera, ball, column, tower builder and display,
 * handing each the objects it works with. The plate material is the shared state: rings, tower
 * builder and StackCamera hold the same one, so a new colour on it also reaches the backdrop. The
 * order counts, because the tower builder takes the ball's renderer and the display fills fields
 * of both GameUI and Player.
 */
#include "stackball/StackBallScene.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/StoredKeys.h"
#include "engine/core/Time.h"
#include "engine/physics3d/Physics3D.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Primitives.h"
#include "engine/render/Shapes.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/UiBuilder.h"
#include "gamekit/Panels.h"
#include "stackball/GameUI.h"
#include "stackball/LevelSpawner.h"
#include "stackball/Player.h"
#include "stackball/RingTemplates.h"
#include "stackball/ScoreManager.h"
#include "stackball/StackSounds.h"

namespace sandsmash {

namespace {

using ui::Theme;

// One radius serves the visible sphere and the collider, and the flames are scaled from it, so the
// ball touches the plates where it appears to.
constexpr float kBallRadius = 0.23f;
// This is the mean of the default radii in RingSet: (0.52 + 1.55) / 2 = 1.035. A change to those
// defaults needs the same change here.
constexpr float kBandRadius = 1.035f;  // the ball bounces over the middle of the rings
// Used both for the camera's first position and for the follow component's starting point; if the
// two differed, the view could jump when the follow takes over.
constexpr float kCameraStartY = 0.25f;
constexpr float kGravity = -16.0f;      // snappier bounces than the earth's
// Elements anchored to the top edge subtract this from their offset, so they start below the room
// kept for the banner.
constexpr float kTopBar = ui::kBannerRoom;
constexpr float kDegToRad = 3.14159265f / 180;
constexpr float kButton = ui::kMinTouch;

// The scene's pictures are drawn once per run and shared by every load of it.
struct Pictures {
    std::shared_ptr<Sprite> charge, settings, soundOn, soundOff, star, restart, splat;
};
// The pictures are drawn on the first call, and the static keeps its shared pointers until the
// program ends, so sprites stay valid across scene loads. Callers get a const reference and must
// not expect a fresh copy.
const Pictures& StackPictures() {
    static const Pictures p = [] {
        Pictures q;
        q.charge = Shapes::SpriteOf(Shapes::Star(96, 6, 0.5f));
        q.settings = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Settings, 128));
        q.soundOn = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::SoundOn, 128));
        q.soundOff = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::SoundOff, 128));
        q.star = Shapes::SpriteOf(Shapes::Star(160));
        q.restart = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Restart, 96));
        // A darker core, so a splash of the plate's own colour shows on the plate.
        auto splat = Shapes::Splat(256, 7);
        for (int y = 0; y < splat->height(); ++y)
            for (int x = 0; x < splat->width(); ++x) {
                Rgba c = splat->GetPixel(x, y);
                // Nearly opaque pixels form the core and get grey 0.62, the soft edge gets 0.9.
                // Alpha is kept as drawn, so the outline of the splash does not change, and plain
                // greys add no hue of their own.
                float k = c.a < 0.98f ? 0.9f : 0.62f;
                splat->SetPixel(x, y, {k, k, k, c.a});
            }
        splat->Apply();
        q.splat = Shapes::SpriteOf(splat, 70);
        return q;
    }();
    return p;
}

// The start hint breathes, so the home screen reads as waiting for a tap.
class Pulse : public Component {
public:
    // Unscaled time keeps the hint moving even when the game's time scale is zero. The scale
    // swings between 0.94 and 1.06, and one breath takes 2 pi / 4.5, about 1.4 seconds.
    void Update() override {
        t_ += Time::unscaledDeltaTime();
        float k = 1 + 0.06f * std::sin(t_ * 4.5f);
        transform().localScale = {k, k, 1};
    }
    const char* TypeName() const override { return "Pulse"; }

private:
    float t_ = 0;
};

using ui::Label;

// White texts over a light tower (a yellow or cyan level) read by a firm dark shadow.
ui::Text* ReadOnAnyTower(ui::Text* t) {
    // The same pointer comes back, so the call can wrap Label and be chained further, as the start
    // hint does to add its Pulse.
    t->shadow = true;
    t->shadowColor = Rgba{0.1f, 0.07f, 0.25f, 0.8f};
    t->shadowOffset = {0, -6};
    return t;
}

ui::Image* Deco(GameObject* parent, const std::string& name, Rgba color, float radius) {
    ui::Image* img = ui::CreateImage(parent, name, color, radius);
    // Pictures must not catch touches: a press on a bar or badge has to count as a press on the
    // game beneath it. Anything meant to take a tap is made with another helper.
    img->raycastTarget = false;
    return img;
}

// The panel covers the whole canvas, so the anchors of its children refer to the screen's edges,
// and switching this one object shows or hides everything on it.
GameObject* FullPanel(GameObject* canvas, const std::string& name) {
    GameObject* go = ui::CreateUiObject(canvas, name);
    go->GetComponent<ui::RectTransform>()->Stretch();
    return go;
}

using ui::OnClick;

// A round level badge with its number.
ui::Image* Badge(GameObject* parent, const std::string& name, Vec2 pos, Handle<ui::Text>& text) {
    // The radius of 62 is half of the 124 side, which turns the rounded square into a circle;
    // change both together. The number's text goes out through the handle, so the display can
    // rewrite it later.
    ui::Image* badge = Deco(parent, name, Rgba::White(), 62);
    badge->shadowSize = 10;
    badge->rect().Place({0.5f, 1}, pos, {124, 124});
    ui::Text* t = Label(badge->gameObject(), "Text", "1", 58, Rgba::White(), {0.5f, 0.5f}, {0, 0}, {124, 124});
    t->shadow = true;
    text = t;
    return badge;
}

// Builds four sibling panels on the canvas: in-game, home, finished and game over. Home alone
// stays active at the end; the other three are switched off once their children exist. Widgets
// that change during play are stored in fields of hud, and the charge bar in fields of player, so
// both objects must exist before the call.
void BuildHud(GameObject* canvasGo, GameUI& hud, Player& player) {
    Handle<GameUI> hudH(&hud);

    // ---- in game: level progress, score, invincibility charge ----
    GameObject* inGame = FullPanel(canvasGo, "InGameUI");
    Badge(inGame, "CurrentLevel", {-360, -kTopBar - 10}, hud.currentLevelText);
    hud.currentLevetImg = inGame->FindChild("CurrentLevel")->GetComponent<ui::Image>();
    Badge(inGame, "NextLevel", {360, -kTopBar - 10}, hud.nextLevelText);
    hud.nextLevelImg = inGame->FindChild("NextLevel")->GetComponent<ui::Image>();
    ui::Image* track = Deco(inGame, "LevelSliderBack", Theme::track, 22);
    // The track is 560 wide between badges centred at -360 and 360, each 62 in radius, which
    // leaves a gap of 360 - 62 - 280 = 18 on either side.
    track->rect().Place({0.5f, 1}, {0, -kTopBar - 50}, {560, 44});
    ui::Image* fill = Deco(track->gameObject(), "LevelSlider", Theme::primary, 22);
    fill->rect().Stretch(0);
    // Progress is shown by the filled share of a full-size picture, from 0 to 1, and not by
    // resizing it, so the rounded track and its fill keep the same layout.
    fill->type = ui::Image::Type::Filled;
    fill->fillMethod = ui::Image::FillMethod::Horizontal;
    fill->fillOrigin = 0;
    fill->fillAmount = 0;
    hud.levelSlider = fill;
    ui::Text* score = ReadOnAnyTower(Label(inGame, "Score", "0", 130, Rgba::White(), {0.5f, 0}, {0, 120},
                                           {700, 150}, true, true));
    // The label polls the score by itself each frame, so nothing has to tell it about new points.
    auto* scoreLabel = score->gameObject()->AddComponent<ScoreLabel>();
    scoreLabel->text = score;

    // The charge bar on the left edge: visible from 30 %, red while invincible.
    ui::Image* charge = Deco(inGame, "InvincibleBar", Rgba{0.1f, 0.08f, 0.25f, 0.35f}, 22);
    charge->rect().Place({0, 0.5f}, {60, -40}, {44, 460});
    ui::Image* chargeFill = Deco(charge->gameObject(), "Fill", Rgba::White(), 22);
    chargeFill->rect().Stretch(5);
    chargeFill->type = ui::Image::Type::Filled;
    chargeFill->fillMethod = ui::Image::FillMethod::Vertical;
    chargeFill->fillOrigin = 0;
    chargeFill->fillAmount = 0;
    ui::Image* flame = Deco(charge->gameObject(), "Icon", Theme::gold, 0);
    flame->sprite = StackPictures().charge;
    flame->rect().Place({0.5f, 1}, {0, 70}, {70, 70});
    // The fill and the icon are children of the bar, so this one switch hides them too. Player
    // receives the bar and its fill below and works on them from there.
    charge->gameObject()->SetActive(false);
    // Home during a run, under the level badges; a press on it drives no smash.
    const auto goHome = ui::Call(hudH, [](GameUI& g) { g.Home(); });
    // The same goHome callback serves this button and the ones in the settings group and on the
    // game-over card, so all three leave the run in the same way.
    kit::HomeButton(inGame, {.anchor = {0, 1}, .offset = {40, -kTopBar - 160}, .size = kButton, .home = goHome});
    player.invicnbleObj = charge->gameObject();
    player.invincibleFill = chargeFill;
    inGame->SetActive(false);
    hud.inGameUI = inGame;

    // ---- home: title, level and best, the start hint, settings ----
    GameObject* home = FullPanel(canvasGo, "HomeUI");
    // The backdrop is always a pale tint of the tower's colour: a dark title reads on every level.
    Label(home, "Title", "STACK BALL", 112, Theme::ink, {0.5f, 1}, {0, -kTopBar - 20}, {1000, 140}, true, false);
    ui::Image* levelChip = ui::CreateImage(home, "LevelChip", Rgba{1, 1, 1, 0.92f}, 44);
    levelChip->shadowSize = 14;
    levelChip->rect().Place({0.5f, 0}, {-170, 130}, {300, 80});
    levelChip->gameObject()->AddComponent<Ignore>();  // a tap on it starts the run
    ui::Text* levelText = Label(levelChip->gameObject(), "Text", "LEVEL 1", 44, Theme::ink, {0.5f, 0.5f}, {0, 0},
                                {300, 80});
    // Read with the same key and the same default of 1 as in BuildStackBall, so the chip names the
    // level whose rings were registered in this load.
    const int storedLevel = PreferenceStore::Instance().GetInt(StoredKeys::kLevel, 1);
    levelText->text = "LEVEL " + std::to_string(storedLevel);
    ui::Image* bestChip = Deco(home, "BestChip", Theme::gold, 40);
    bestChip->shadowSize = 14;
    bestChip->rect().Place({0.5f, 0}, {170, 130}, {300, 80});
    ui::Text* best = Label(bestChip->gameObject(), "Text", "BEST 0", 44, Theme::ink, {0.5f, 0.5f}, {0, 0},
                           {300, 80});
    auto* bestLabel = best->gameObject()->AddComponent<ScoreLabel>();
    bestLabel->text = best;
    // This switches the label from the running score to the stored best. That value comes from the
    // preference store, so it shows even when no ScoreManager instance exists yet.
    bestLabel->best = true;
    bestLabel->prefix = "BEST ";
    // A soft dark band under the start hint: it lies over the tower, which can be yellow.
    Deco(home, "HintBack", Rgba{0.1f, 0.07f, 0.25f, 0.3f}, 60)->rect().Place({0.5f, 0}, {0, 255}, {640, 200});
    ReadOnAnyTower(Label(home, "Hint", "HOLD TO SMASH", 70, Rgba::White(), {0.5f, 0}, {0, 340}, {900, 100}, true,
                         true))
        ->gameObject()
        ->AddComponent<Pulse>();
    ReadOnAnyTower(
        Label(home, "SubHint", "tap to start", 44, Rgba{1, 1, 1, 0.95f}, {0.5f, 0}, {0, 270}, {900, 70}, true, true));

    ui::Button* settings = ui::CreateIconButton(home, "SettingsButton",
                                                StackPictures().settings,
                                                ui::ButtonStyle::Secondary, 140);
    settings->rect().Place({1, 1}, {-40, -kTopBar - 150}, {140, 140});
    OnClick(settings, hudH, [](GameUI& g) { g.Settings(); });
    GameObject* allbtns = ui::CreateUiObject(home, "AllButtons");
    // The group hangs below the settings button and is exactly as tall as its content: two buttons
    // of 140 with a gap of 20 make 300. A third button needs a taller group.
    allbtns->GetComponent<ui::RectTransform>()->Place({1, 1}, {-40, -kTopBar - 310}, {140, 300});
    hud.soundOnSpr = StackPictures().soundOn;
    hud.soundOffSpr = StackPictures().soundOff;
    ui::Button* sound = ui::CreateIconButton(allbtns, "SoundOnOffButton", hud.soundOnSpr, ui::ButtonStyle::Primary, 140);
    sound->rect().Place({0.5f, 1}, {0, 0}, {140, 140});
    hud.soundBtn = sound;
    kit::HomeButton(allbtns, {.anchor = {0.5f, 1}, .offset = {0, -160}, .size = 140,
                              .style = ui::ButtonStyle::Primary, .home = goHome});
    // The group starts closed; the display gets it as allbtns, next to the settings button's
    // callback.
    allbtns->SetActive(false);
    hud.allbtns = allbtns;
    hud.homeUI = home;

    // ---- finished ----
    // A phone on its side has a short canvas: the cards sit under the banner's room.
    const bool side = ui::Canvas::SidewaysPhone();
    // Neither result card blocks touches, because continuing and retrying are taps anywhere on the
    // screen. A card that caught them would leave a dead area in the middle.
    GameObject* finish = kit::ResultPanel(canvasGo, {.name = "FinishUI"});
    ui::Image* finishCard =
        kit::ResultCard(finish, {.size = {820, 520}, .offset = {0, side ? -60.0f : 260.0f}, .blocksTouches = false});
    ui::Image* star = Deco(finishCard->gameObject(), "Star", Theme::gold, 0);
    star->sprite = StackPictures().star;
    // The star stands out of the card: its top lies 90 above the card's upper edge and the
    // remaining 110 of its 200 height overlaps the card.
    star->rect().Place({0.5f, 1}, {0, 90}, {200, 200});
    hud.finishLevelText =
        Label(finishCard->gameObject(), "LevelText", "Level 1", 96, Theme::ink, {0.5f, 1}, {0, -150}, {760, 120});
    Label(finishCard->gameObject(), "Completed", "COMPLETED!", 64, Theme::success, {0.5f, 1}, {0, -270},
          {760, 90});
    Label(finishCard->gameObject(), "Hint", "tap to continue", 44, Theme::inkSoft, {0.5f, 0}, {0, 60}, {760, 70},
          false);
    finish->SetActive(false);
    hud.finishUI = finish;

    // ---- game over ----
    GameObject* over = kit::ResultPanel(
        canvasGo, {.name = "GameOverUI", .shade = {0.1f, 0.08f, 0.2f, 0.35f}, .shadeName = "Dim", .shadeBlocksTouches = false});
    // The shade behind this card lets touches through as well, as its options above say, so a tap
    // beside the card also reaches the game. The home button is the one control here with an
    // action of its own.
    GameObject* c = kit::ResultCard(over, {.size = {820, 700},
                                           .offset = {0, side ? -ui::kBannerRoom * 0.5f : 120.0f},
                                           .blocksTouches = false,
                                           .title = "GAME OVER",
                                           .titleSize = 90,
                                           .titleColor = Theme::danger,
                                           .titleOffset = {0, -90},
                                           .titleBox = {760, 120}})
                        ->gameObject();
    Label(c, "ScoreCaption", "SCORE", 40, Theme::inkSoft, {0.5f, 1}, {-190, -210}, {320, 60});
    Label(c, "BestCaption", "BEST", 40, Theme::inkSoft, {0.5f, 1}, {190, -210}, {320, 60});
    hud.gameOverScoreText = Label(c, "ScoreText", "0", 110, Theme::ink, {0.5f, 1}, {-190, -310}, {340, 130});
    hud.gameOverBestText = Label(c, "BestText", "0", 110, Theme::primary, {0.5f, 1}, {190, -310}, {340, 130});
    // Retry is a tap anywhere but on home, so its pill is a picture, not a button.
    ui::Image* retry = Deco(c, "Retry", Theme::primary, 65);
    retry->shadowSize = 14;
    // The pill sits 86 to the right of the middle, so its left edge is at 86 - 260 = -174, which
    // leaves the space around -280 to the home button.
    retry->rect().Place({0.5f, 0}, {86, 90}, {520, 132});
    ui::Image* retryIcon = Deco(retry->gameObject(), "Icon", Rgba::White(), 0);
    retryIcon->sprite = StackPictures().restart;
    retryIcon->rect().Place({0, 0.5f}, {34, 0}, {68, 68});
    Label(retry->gameObject(), "Text", "TAP TO RETRY", 46, Rgba::White(), {0.5f, 0.5f}, {40, 0}, {420, 132});
    kit::HomeButton(c, {.anchor = {0.5f, 0}, .offset = {-280, 90}, .size = kButton, .home = goHome});
    over->SetActive(false);
    hud.gameOverUI = over;
}

// Assembles the ball with its effects, physics and rules, and returns its root object. The child
// order is a contract: BuildStackBall and BallEffects both take the first child as the visible
// mesh, so any new child must be created after BallMesh.
GameObject* BuildBall(const std::shared_ptr<Material>& ballMat) {
    GameObject* ball = GameObject::Create("Ball");
    // The negative z puts the ball on the side of the tower that faces the camera, which stands at
    // z = -5, and 1.2 above the origin so that it starts by falling.
    ball->transform.localPosition = {0, 1.2f, -kBandRadius};
    // First child: the visible ball (the rules hide it on death and read its colour).
    GameObject* mesh = GameObject::Create("BallMesh", ball);
    mesh->AddComponent<MeshFilter>()->mesh = Primitives::Sphere(kBallRadius, 40, 20);
    mesh->AddComponent<MeshRenderer>()->material = ballMat;

    GameObject* fire = GameObject::Create("FireEffect", ball);
    auto* flames = fire->AddComponent<ParticleSystem>();
    flames->ApplyPreset(ParticleSystem::Preset::Flames);
    flames->rateOverTime = 110;
    flames->shapeRadius = kBallRadius * 0.8f;
    flames->startSizeMin = 0.32f;
    flames->startSizeMax = 0.5f;
    flames->playOnAwake = true;
    flames->sortingOrder = 20;
    // The flames start switched off. Player is given this object and not the particle system, so
    // it is shown or hidden as a whole.
    fire->SetActive(false);

    // The burst hangs on the ball and not on BallMesh, so hiding the mesh on death does not hide
    // the burst with it.
    GameObject* burstGo = GameObject::Create("DeathBurst", ball);
    auto* burst = burstGo->AddComponent<ParticleSystem>();
    burst->ApplyPreset(ParticleSystem::Preset::Burst);
    burst->burstCount = 40;
    // Normal blending keeps the ball's own colours visible; additive particles would wash out to
    // white against the pale backdrop.
    burst->additive = false;

    auto* rb = ball->AddComponent<Rigidbody>();
    // The ball moves only up and down and never turns. The tower rotates instead, so x and z stay
    // at the starting place on the ring band, which the camera and the hit tests can count on.
    rb->SetLinearFactor({0, 1, 0});
    rb->SetAngularFactor({0, 0, 0});
    auto* sphere = ball->AddComponent<SphereCollider>();
    sphere->radius = kBallRadius;
    // Without friction a turning ring cannot drag on the ball while they touch.
    sphere->friction = 0;
    auto* player = ball->AddComponent<Player>();
    player->fireEffect = fire;
    // These are template names, not objects: they must match the names registered in
    // RegisterEffects letter for letter.
    player->winEffect = "WinEffect";
    player->splashEffect = "Splash";
    player->bounceOffClip = StackSounds::Bounce();
    player->deadClip = StackSounds::Dead();
    player->winClip = StackSounds::Win();
    player->destoryClip = StackSounds::Destroy();
    player->iDestroyClip = StackSounds::InvincibleDestroy();
    auto* effects = ball->AddComponent<BallEffects>();
    effects->player = player;
    effects->burst = burst;
    return ball;
}

// Registers the builders of the two effects that Player asks for by name. Each builder receives an
// object and adds the children to it, so position and lifetime of that object are decided
// elsewhere. The splash builder captures its sprite by value, which keeps the picture alive as
// long as the template.
void RegisterEffects() {
    Engine* engine = Engine::Current();
    auto splat = StackPictures().splat;
    engine->RegisterTemplate("Splash", [splat](GameObject& go) {
        // The picture sits a little above the splash's place (its local -z is up once
        // it lies flat), so a ball that sank into the plate at impact still leaves
        // it on top.
        GameObject* decal = GameObject::Create("Decal", &go);
        decal->transform.localPosition = {0, 0, -0.03f};
        auto* sr = decal->AddComponent<SpriteRenderer>();
        sr->sprite = splat;
        sr->sortingOrder = -5;
    });
    engine->RegisterTemplate("WinEffect", [](GameObject& go) {
        // Two confetti cannons in front of the camera, shooting up and inward.
        for (int side = -1; side <= 1; side += 2) {
            GameObject* cannon = GameObject::Create(side < 0 ? "ConfettiLeft" : "ConfettiRight", &go);
            // The loop runs with side -1 and then 1, so both cannons share one set of numbers: x
            // is -1.3 for the left one and 1.3 for the right one.
            cannon->transform.localPosition = {1.3f * float(side), -1.2f, 4.5f};
            cannon->transform.localRotation = Quat::Euler(0, 0, -18.0f * float(side));
            auto* ps = cannon->AddComponent<ParticleSystem>();
            ps->ApplyPreset(ParticleSystem::Preset::Confetti);
            ps->burstCount = 110;
            ps->startSpeedMin = 4;
            ps->startSpeedMax = 7.5f;
            ps->playOnAwake = true;
        }
    });
}

}  // namespace

// ---------------------------------------------------------------- helpers

void StackCamera::LateUpdate() {
    // Works after the frame's updates and derives the field of view, the tilt and the backdrop's
    // size from the current aspect, so a resized or turned window is followed at once. The
    // position is not touched here; that is left to CameraFollow.
    Camera* cam = GetComponent<Camera>();
    if (!cam) return;
    // The lower limit keeps the division below from meeting a zero aspect or an extremely narrow
    // one.
    const float aspect = std::max(0.2f, cam->aspect());
    // Keep about 46 degrees of width; tall screens get a taller view.
    const float halfWidth = 23 * kDegToRad;
    // For a 9:16 screen this is atan(0.4245 / 0.5625), about 37 degrees, so the full view is about
    // 74 degrees high. The clamp below takes over at aspects above roughly 0.58, where the view
    // becomes wider than 46 degrees, and below roughly 0.44, where it becomes narrower.
    float halfHeight = std::atan(std::tan(halfWidth) / aspect);
    // Wide windows keep some height too, so the ball's bounce clears the title.
    halfHeight = std::clamp(halfHeight, 36 * kDegToRad, 44 * kDegToRad);
    cam->fieldOfView = 2 * halfHeight / kDegToRad;
    // The camera sits at the ball's height, so its bounce climbs about 17
    // degrees above it: a small tilt keeps that apex below the title band
    // (the top fifth) and the ball's landing just above the middle.
    const float tilt = std::clamp(std::atan(0.14f * std::tan(halfHeight)) / kDegToRad, 5.0f, 20.0f);
    transform().localRotation = Quat::Euler(tilt, 0, 0);
    if (GameObject* bd = backdrop.Get()) {
        // The backdrop is a child of the camera, so its local z is its distance and it turns with
        // the tilt. At a distance of 60 and a half angle of 37 degrees the visible height is about
        // 90; the factor 1.15 makes the quad about 104, and the extra margins keep its edges out
        // of sight.
        const float d = bd->transform.localPosition.z;
        const float h = 2 * d * std::tan(halfHeight) * 1.15f;
        bd->transform.localScale = {h * aspect * 1.1f, h, 1};
    }
    // The gradient texture is redrawn only when the plate colour differs from the last one seen,
    // not every frame. Watching the material means that whoever recolours the plates need not know
    // about the backdrop.
    if (plateMat && backdropMat && !(plateMat->color == lastPlate_)) {
        lastPlate_ = plateMat->color;
        Rgba p = lastPlate_;
        p.a = 1;
        // The top is 82 percent white and the bottom 55 percent, then slightly darkened, so the
        // tint follows the level while the picture stays pale enough for the dark title.
        Rgba top = Rgba::Lerp(Rgba::White(), p, 0.18f);
        Rgba bottom = Rgba::Lerp(Rgba::White(), p, 0.45f);
        bottom = Rgba::Lerp(bottom, Rgba::Hex(0x2D2A4A), 0.12f);
        backdropMat->mainTexture = Shapes::VerticalGradient(top, bottom, 128);
    }
}

void ScoreLabel::Update() {
    ui::Text* t = text.Get();
    if (!t) return;
    // Without a ScoreManager instance the running score reads as 0 instead of failing.
    int value = best ? ScoreManager::Best() : (ScoreManager::instance.Get() ? ScoreManager::instance->score : 0);
    std::string s = prefix + std::to_string(value);
    if (t->text != s) t->text = s;
}

void BallEffects::Update() {
    Player* p = player.Get();
    // The flag lets the burst play once per ball, although the Died state lasts for many frames. A
    // new scene load builds a new component with the flag clear.
    if (!p || burst_ || p->playerState != PlayerState::Died) return;
    burst_ = true;
    if (ParticleSystem* ps = burst.Get()) {
        // The colours are read at the moment of death because the tower builder recolours the ball
        // after it is built. They must be set before Play; if there is no material, the preset's
        // colours remain.
        if (auto* mr = p->gameObject()->children().front()->GetComponent<MeshRenderer>())
            if (mr->material) ps->colors = {mr->material->color, Rgba::Lerp(mr->material->color, Rgba::White(), 0.5f)};
        ps->Play();
    }
}

// ---------------------------------------------------------------- the scene

void BuildStackBall(SceneBuild&) {
    GameObject::Create("Physics")->AddComponent<PhysicsSettings3D>()->gravity = {0, kGravity, 0};

    // ---- services that outlive the scene (later copies remove themselves) ----
    GameObject* scoreGo = GameObject::Create("ScoreManager");
    scoreGo->AddComponent<ScoreManager>();
    GameObject* soundGo = GameObject::Create("SoundManagerStack");
    soundGo->AddComponent<AudioSource>();
    // The AudioSource is added first because SoundManagerStack looks for it on its own object in
    // Awake and keeps what it finds.
    soundGo->AddComponent<SoundManagerStack>();

    // ---- materials ----
    auto plateMat = Material::Create(Rgba::Hex(0x6C5CE7));
    // One material is shared by the breakable parts of every ring, so a single colour change
    // repaints them together. The ball starts in the same colour but has its own material, since
    // it needs a different gloss.
    plateMat->name = "Plate";
    plateMat->specular = 0.35f;
    plateMat->shininess = 24;
    auto deadMat = Material::Create(Rgba::Hex(0x24213A));
    deadMat->name = "Deadly";
    deadMat->specular = 0.7f;
    deadMat->shininess = 40;
    auto baseMat = Material::Create(Rgba::Hex(0xC0B5FF));
    baseMat->name = "Base";
    baseMat->specular = 0.15f;
    auto ballMat = Material::Create(Rgba::Hex(0x6C5CE7));
    ballMat->name = "Ball";
    ballMat->specular = 1.0f;
    ballMat->shininess = 90;
    auto platformMat = Material::Create(Rgba::Hex(0xF7F5FF));
    platformMat->specular = 0.3f;
    auto rimMat = Material::Create(Theme::gold);
    rimMat->specular = 0.5f;

    // The rings as they are on the level this load plays (the tower builder reads the same key).
    const int level = PreferenceStore::Instance().GetInt(StoredKeys::kLevel, 1);
    RingSet rings = RingData::Load(RingData::DefaultPath());
    // Both lists are emptied together, as from must be as long as deadly or empty. This has to
    // happen before registration, which turns the variants into templates.
    if (StackBallOptions::noDeadlyParts)
        for (auto& theme : rings.themes)
            for (auto& v : theme.variants) v.deadly.clear(), v.from.clear();
    std::vector<std::string> ringTemplates =
        RegisterRingTemplates(rings, {plateMat, deadMat, platformMat, rimMat}, level);
    RegisterEffects();

    // ---- camera, light and backdrop ----
    Camera* cam = CreateCamera({.position = {0, kCameraStartY, -5},
                                .orthographic = false,
                                .fieldOfView = 70,
                                .nearClipPlane = 0.2f,
                                .farClipPlane = 200,
                                .background = Rgba::Hex(0xE9E4FF)});
    GameObject* camGo = cam->gameObject();
    GameObject* backdrop = GameObject::Create("Backdrop", camGo);
    backdrop->transform.localPosition = {0, 0, 60};
    backdrop->AddComponent<MeshFilter>()->mesh = Primitives::Quad(1, 1);
    auto backdropMat = Material::Create(Rgba::White(), Material::Shading::Unlit);
    backdrop->AddComponent<MeshRenderer>()->material = backdropMat;
    // The field of view of 70 given at creation is a starting value; this component replaces it on
    // every frame.
    auto* fit = camGo->AddComponent<StackCamera>();
    fit->backdrop = backdrop;
    fit->plateMat = plateMat;
    fit->backdropMat = backdropMat;
    auto* follow = camGo->AddComponent<CameraFollow>();
    follow->camFollow = {0, kCameraStartY, -5};

    GameObject* lightGo = GameObject::Create("Light");
    lightGo->transform.localRotation = Quat::Euler(50, 30, 0);
    auto* light = lightGo->AddComponent<Light>();
    light->color = Rgba::Hex(0xFFF6EC);
    light->intensity = 0.8f;
    light->ambient = Rgba::Hex(0x8F8AB8);
    light->groundAmbient = Rgba::Hex(0x3E3A5E);
    light->rim = 0.18f;

    // ---- the ball (before the tower builder, which colours it) ----
    GameObject* ball = BuildBall(ballMat);
    Player* player = ball->GetComponent<Player>();

    // ---- the column and the tower builder ----
    const float depth = float(level + (level >= 10 ? 0 : 7));
    GameObject* column = GameObject::Create("Column");
    column->AddComponent<Rotator>()->speed = 100;
    GameObject* pole = GameObject::Create("Pole", column);
    // The pole reaches from 1 above the origin down to the depth of the tower. On level 3 the
    // depth is 3 + 7 = 10, so the pole is 11 long and its centre lies at -4.5.
    const float poleTop = 1.0f, poleBottom = -depth;
    pole->transform.localPosition = {0, (poleTop + poleBottom) * 0.5f, 0};
    pole->AddComponent<MeshFilter>()->mesh = Primitives::Cylinder(0.5f, poleTop - poleBottom, 32);
    pole->AddComponent<MeshRenderer>()->material = baseMat;

    GameObject* spawnerGo = GameObject::Create("LevelSpawner");
    auto* spawner = spawnerGo->AddComponent<LevelSpawner>();
    // The names come in theme-major order, four variants for each of five themes, so a theme
    // starts at every fourth entry; keep the list unsorted.
    spawner->model = ringTemplates;
    spawner->winTemplate = "win";
    spawner->plateMat = plateMat;
    spawner->baseMat = baseMat;
    // Takes the ball's first child, the visible mesh, so that the tower builder can colour it;
    // this is why the ball is built earlier.
    spawner->playerMesh = ball->children().front()->GetComponent<MeshRenderer>();

    // ---- heads-up display ----
    GameObject* canvasGo = ui::CreateCanvas("StackBallCanvas");
    GameObject* hudGo = GameObject::Create("GameUI");
    auto* hud = hudGo->AddComponent<GameUI>();
    // Comes last, because it writes into the GameUI and the Player created above.
    BuildHud(canvasGo, *hud, *player);
}

}  // namespace sandsmash
