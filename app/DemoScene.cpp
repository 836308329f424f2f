/*
 * Builds a demonstration screen entirely in code and animates it. BuildDemoScene creates the world
 * objects, then the interface, and last a DemoController that receives handles to the objects it
 * has to move or listen to. The controller's Start connects the widgets to its methods, and its
 * Update derives most of the motion from the clock. Handles are looked up again at each use and a
 * null result is skipped, so a missing object stops only its own effect. The card's entrance and
 * the progress bar belong to an Animator on the canvas instead.
 */
#include "app/DemoScene.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Primitives.h"
#include "engine/render/Shapes.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/UiBuilder.h"

namespace sandsmash {

namespace {


// Drives the demonstration: spins the cube, waves the line, answers the widgets.
class DemoController : public Component {
public:
    Handle<GameObject> cube, ball, bubbles, backdrop;
    Vec2 backdropSize{1, 1};  // the backdrop sprite's size at scale 1
    Handle<LineRenderer> wave;
    Handle<ParticleSystem> confetti, sparks;
    Handle<AudioSource> sfx, music;
    Handle<ui::Text> tapsText, volumeText, gaugeText;
    Handle<ui::Image> gauge, soundIcon;
    Handle<ui::Slider> volume;
    Handle<ui::Button> playButton, soundButton;
    // Both icons are held here for the whole scene, because the button's image shows just one of
    // them at a time.
    std::shared_ptr<Sprite> soundOn, soundOff;
    int taps = 0;
    bool soundEnabled = true;

    // Needs the handles that BuildDemoScene fills in after adding the component; a widget whose
    // handle is empty simply gets no listener.
    void Start() override {
        if (ui::Button* b = playButton.Get()) b->onClick.AddListener([this] { OnPlay(); });
        if (ui::Button* b = soundButton.Get()) b->onClick.AddListener([this] { ToggleSound(); });
        if (ui::Slider* s = volume.Get()) {
            s->onValueChanged.AddListener([this](float v) { OnVolume(v); });
            // Applies the slider's starting value at once, so the master volume and the percentage
            // label agree with the knob before anyone drags it.
            OnVolume(s->value());
        }
        if (AudioSource* m = music.Get()) m->Play();
    }

    void Update() override {
        // The cube, ball, line and gauge are computed from this absolute time rather than stepped,
        // so their position does not depend on the frame rate.
        float t = static_cast<float>(Time::time());
        if (GameObject* bg = backdrop.Get(); bg && Camera::main()) {
            // Covers the view whatever the window's shape.
            Camera* cam = Camera::main();
            // orthographicSize is half the view's height, and 2% is added so no edge shows. With a
            // half height of 5 and an aspect of 0.5625, h is 10.2 and w is about 5.74. Dividing by
            // the sprite's size at scale 1 then turns these into scale factors.
            float h = cam->orthographicSize * 2 * 1.02f, w = h * cam->aspect();
            bg->transform.localScale = {w / backdropSize.x, h / backdropSize.y, 1};
        }
        // The first angle sways between 17 and 33, while the second grows by 40 each second, which
        // makes a full turn in 9 seconds.
        if (GameObject* c = cube.Get()) c->transform.localRotation = Quat::Euler(25 + 8 * std::sin(t * 0.7f), t * 40, 12);
        if (GameObject* b = ball.Get()) {
            // The ball circles the cube at radius 1.35 around height 1.55, the cube's own height.
            // At 1.6 radians per second a lap takes about 3.9 seconds, and the doubled angle makes
            // it bob twice per lap.
            float a = t * 1.6f;
            b->transform.localPosition = {std::cos(a) * 1.35f, 1.55f + std::sin(a * 2) * 0.15f, std::sin(a) * 1.35f};
        }
        if (LineRenderer* l = wave.Get()) {
            for (int i = 0; i < l->positionCount(); ++i) {
                // Spreads the points evenly from -2.6 to 2.6: of 48 points, number 0 lands on -2.6
                // and number 47 on 2.6. The line needs at least two points, since the divisor is
                // the count less one.
                float x = -2.6f + 5.2f * i / (l->positionCount() - 1);
                // Adding time to the phase makes the wave travel towards negative x, with heights
                // between -0.44 and -0.16.
                l->SetPosition(i, {x, -0.3f + 0.14f * std::sin(x * 2.2f + t * 3), 0});
            }
            if (l->material) l->material->mainTextureOffset.x = -t * 0.8f;
        }
        if (GameObject* group = bubbles.Get()) {
            int i = 0;
            for (auto& child : group->children()) {
                // A phase step of 1.7 radians per child keeps the bubbles out of step with each
                // other. The sway is added to the present height, so the positions given at build
                // time serve as the starting points.
                float phase = i * 1.7f;
                Vec3 p = child->transform.localPosition;
                p.y += std::sin(t * 0.9f + phase) * 0.004f;
                child->transform.localPosition = p;
                ++i;
            }
        }
        if (ui::Image* g = gauge.Get()) {
            // The sine is moved from -1..1 to 0..1, the range of a fill. The label cuts off the
            // fraction, so 0.756 reads "75%".
            g->fillAmount = 0.5f + 0.5f * std::sin(t * 0.8f);
            if (ui::Text* gt = gaugeText.Get()) gt->text = std::to_string(static_cast<int>(g->fillAmount * 100)) + "%";
        }
        // A tap on the world (not on a widget) throws sparks there.
        if (Input::GetMouseButtonDown(0) && !ui::EventSystem::current().IsPointerOverGameObject()) {
            Camera* cam = Camera::main();
            ParticleSystem* s = sparks.Get();
            if (cam && s) {
                Vec2 m = Input::mousePosition();
                // Only x and y of the result are used; z is set to 0 below, the plane of the stars
                // and the line.
                Vec3 w = cam->ScreenToWorldPoint({m.x, m.y, 10});
                s->transform().localPosition = {w.x, w.y, 0};
                // One particle system serves all taps: it is moved to the new spot and played
                // again.
                s->Play();
            }
            if (AudioSource* a = sfx.Get()) a->PlayOneShot(AudioClip::Synth(AudioClip::Kind::Thud), 0.8f);
        }
    }

    void OnPlay() {
        // The count also goes into scene dumps, where it shows whether a replayed click reached
        // the button.
        ++taps;
        if (ui::Text* t = tapsText.Get()) t->text = "Taps: " + std::to_string(taps);
        if (ParticleSystem* c = confetti.Get()) c->Play();
        if (AudioSource* a = sfx.Get()) {
            a->PlayOneShot(AudioClip::Synth(AudioClip::Kind::Click));
            a->PlayOneShot(AudioClip::Synth(AudioClip::Kind::Chime), 0.8f);
        }
    }

    // Runs on each slider change and once from Start. The label rounds to the nearest whole
    // number, so 0.756 reads "76%".
    void OnVolume(float v) {
        Audio::SetMasterVolume(v);
        if (ui::Text* t = volumeText.Get()) t->text = std::to_string(static_cast<int>(std::lround(v * 100))) + "%";
    }

    // Mutes the two sources and leaves the master volume alone, so the slider's setting is still
    // there when sound comes back. The flags change before the click is played, so the click is
    // requested on a source already in its new state.
    void ToggleSound() {
        soundEnabled = !soundEnabled;
        if (AudioSource* m = music.Get()) m->mute = !soundEnabled;
        if (AudioSource* a = sfx.Get()) {
            a->mute = !soundEnabled;
            a->PlayOneShot(AudioClip::Synth(AudioClip::Kind::Click));
        }
        if (ui::Image* i = soundIcon.Get()) i->sprite = soundEnabled ? soundOn : soundOff;
    }

    const char* TypeName() const override { return "DemoController"; }
    void DumpFields(nlohmann::json& out) const override {
        out["taps"] = taps;
        out["soundEnabled"] = soundEnabled;
    }
};

// pos is relative to parent when one is given. The object is returned so that callers can set its
// scale in the same statement.
GameObject* SpriteObject(const std::string& name, std::shared_ptr<Sprite> sprite, Vec3 pos, Rgba color, int order,
                         GameObject* parent = nullptr) {
    GameObject* go = GameObject::Create(name, parent);
    go->transform.localPosition = pos;
    auto* sr = go->AddComponent<SpriteRenderer>();
    sr->sprite = std::move(sprite);
    sr->color = color;
    sr->sortingOrder = order;
    return go;
}

// A visible mesh takes two components: the filter holds the shape and the renderer holds the
// material.
GameObject* MeshObject(const std::string& name, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat, Vec3 pos,
                       GameObject* parent = nullptr) {
    GameObject* go = GameObject::Create(name, parent);
    go->transform.localPosition = pos;
    go->AddComponent<MeshFilter>()->mesh = std::move(mesh);
    go->AddComponent<MeshRenderer>()->material = std::move(mat);
    return go;
}

}  // namespace

// The order matters at the end: the controller comes last because it needs handles to nearly
// everything created before it. World objects use world units; the interface uses the canvas's
// own, much larger numbers.
void BuildDemoScene(SceneBuild&) {
    using ui::Theme;
    // ---- world ----
    CreateCamera({.background = Rgba::Hex(0x2B2563)});

    GameObject* lightGo = GameObject::Create("Directional Light");
    lightGo->transform.localRotation = Quat::Euler(40, -30, 0);
    lightGo->AddComponent<Light>()->ambient = Rgba::Hex(0x4A4470);

    auto sky = Shapes::SpriteOf(Shapes::VerticalGradient(Rgba::Hex(0x241E5C), Rgba::Hex(0x6A58D8)), 4);
    GameObject* bg = SpriteObject("Backdrop", sky, {0, 0, 20}, Rgba::White(), -100);
    // Stretched over the whole view (10 units tall, a little wider than portrait).
    Vec2 skySize = sky->boundsSize();
    // A starting size of 8 by 10.2 units, which stands until DemoController::Update fits the
    // backdrop to the camera's real shape.
    bg->transform.localScale = {8.0f / skySize.x, 10.2f / skySize.y, 1};

    // The group sits at the default position and exists so that the controller can walk over its
    // children without a handle for each bubble.
    GameObject* bubbleGroup = GameObject::Create("Bubbles");
    auto dot = Shapes::SpriteOf(Shapes::Circle(128), 128);
    // The positions, the sizes and the loop's limit of 5 go together; adding a bubble means
    // changing all three.
    const Vec3 bubblePos[] = {{-2.1f, 3.1f, 5}, {2.2f, 2.4f, 5}, {-1.6f, -0.9f, 5}, {1.9f, 0.1f, 5}, {0.4f, 3.6f, 5}};
    const float bubbleSize[] = {1.3f, 0.9f, 0.7f, 1.1f, 0.5f};
    for (int i = 0; i < 5; ++i) {
        // Opacity rises with the index, from 0.07 for the first bubble to 0.15 for the fifth. All
        // of them share the one dot sprite, which the flame bowls use again.
        GameObject* b = SpriteObject("Bubble" + std::to_string(i), dot, bubblePos[i], Rgba(1, 1, 1, 0.07f + 0.02f * i), -50,
                                     bubbleGroup);
        b->transform.localScale = {bubbleSize[i], bubbleSize[i], 1};
    }

    auto star = Shapes::SpriteOf(Shapes::Star(128), 128);
    SpriteObject("Star", star, {-2.0f, 1.9f, 0}, Theme::gold, 0)->transform.localScale = {0.55f, 0.55f, 1};
    SpriteObject("Star2", star, {2.15f, 1.0f, 0}, Theme::sky, 0)->transform.localScale = {0.4f, 0.4f, 1};

    auto platform = Shapes::SpriteOf(Shapes::RoundedRect(256, 48, 24), 100);
    GameObject* plat = SpriteObject("Platform", platform, {0, 0.62f, 2}, Rgba(1, 1, 1, 0.16f), -10);
    plat->transform.localScale = {1.1f, 0.8f, 1};

    auto cubeMat = Material::Create(Theme::accent);
    cubeMat->specular = 0.35f;
    GameObject* cubeGo = MeshObject("Cube", Primitives::Cube(1.1f), cubeMat, {0, 1.55f, 0});
    auto ballMat = Material::Create(Theme::gold);
    ballMat->specular = 0.6f;
    // This position is only a placeholder: the first Update puts the ball on its orbit, at {1.35,
    // 1.55, 0} for time 0.
    GameObject* ballGo = MeshObject("Ball", Primitives::Sphere(0.28f), ballMat, {1.5f, 1.35f, 0});

    GameObject* label = GameObject::Create("Label3D");
    label->transform.localPosition = {0, 0.3f, -1};
    auto* tm = label->AddComponent<TextMesh>();
    // The escapes are the two UTF-8 bytes of a middle dot. Keep the spaces after them: a hex
    // escape swallows any hex digits that follow directly.
    tm->text = "lit mesh  \xC2\xB7  sprites  \xC2\xB7  particles";
    tm->characterSize = 0.24f;
    tm->fontSize = 48;
    tm->color = Rgba(1, 1, 1, 0.85f);
    tm->anchor = TextAnchor::UpperCenter;

    GameObject* waveGo = GameObject::Create("Wave");
    auto* line = waveGo->AddComponent<LineRenderer>();
    // Only the number of points is set here; the controller writes their positions on each Update.
    line->SetPositionCount(48);
    line->startWidth = 0.09f;
    line->endWidth = 0.09f;
    line->startColor = Theme::sky;
    line->endColor = Theme::success;
    // One dash pattern, 16 pixels long: columns 0 to 9 are solid white and 10 to 15 are white at a
    // quarter opacity, so the gaps stay faintly visible. Update shifts the texture's offset to
    // make the dashes run.
    auto dash = std::make_shared<Image>(16, 4);
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 4; ++y) dash->SetPixel(x, y, x < 10 ? Rgba::White() : Rgba::White().WithAlpha(0.25f));
    line->material = Material::Create(Rgba::White(), Material::Shading::Unlit);
    line->material->mainTexture = dash;
    line->material->mainTextureScale = {3, 1};
    line->textureMode = LineRenderer::TextureMode::Tile;
    line->sortingOrder = 1;

    // Steps by 2 from -1, so the body runs for -1 and 1 and skips 0: one flame at x = -2.2 and its
    // mirror image at 2.2.
    for (int side = -1; side <= 1; side += 2) {
        GameObject* torch = GameObject::Create(side < 0 ? "FlameLeft" : "FlameRight");
        torch->transform.localPosition = {side * 2.2f, -0.5f, 0};
        auto* fx = torch->AddComponent<ParticleSystem>();
        fx->ApplyPreset(ParticleSystem::Preset::Flames);
        fx->playOnAwake = true;
        // The bowl is the round dot squashed to a flat ellipse. As a child of the torch it keeps
        // its place under the flame if the torch is moved.
        SpriteObject("Bowl", dot, {0, -0.08f, 0.5f}, Rgba::Hex(0x1C1A30, 0.55f), 2, torch)->transform.localScale = {0.6f, 0.16f, 1};
    }
    GameObject* confettiGo = GameObject::Create("Confetti");
    confettiGo->transform.localPosition = {0, 0.4f, 0};
    auto* confetti = confettiGo->AddComponent<ParticleSystem>();
    confetti->ApplyPreset(ParticleSystem::Preset::Confetti);
    // Set after the preset, so a preset that writes the same field cannot undo it. The controller
    // plays the confetti from OnPlay and the sparks on taps.
    confetti->sortingOrder = 20;
    GameObject* sparksGo = GameObject::Create("Sparks");
    auto* sparks = sparksGo->AddComponent<ParticleSystem>();
    sparks->ApplyPreset(ParticleSystem::Preset::Sparks);
    sparks->sortingOrder = 21;

    GameObject* audioGo = GameObject::Create("Audio");
    auto* sfx = audioGo->AddComponent<AudioSource>();
    // Music has a source of its own, so its looping and its volume of 0.35 do not touch the
    // effects. DemoController::Start sets it playing.
    GameObject* musicGo = GameObject::Create("Music", audioGo);
    auto* music = musicGo->AddComponent<AudioSource>();
    music->clip = AudioClip::Synth(AudioClip::Kind::MusicLoop);
    music->loop = true;
    music->volume = 0.35f;

    // ---- interface ----
    GameObject* canvas = ui::CreateCanvas("Canvas");
    ui::Text* title = ui::CreateText(canvas, "Title", "SAND SMASH", Theme::titleSize, Theme::white);
    title->fontStyle = FontStyle::Bold;
    title->shadow = true;
    title->shadowOffset = {0, -8};
    // Offsets count from the anchor, and {0.5, 1} is the top centre, so negative y goes down. The
    // title, the subtitle and both icon buttons all include kBannerRoom, so changing it moves the
    // whole top row together.
    title->rect().Place({0.5f, 1}, {0, -ui::kBannerRoom - 180}, {1000, 160});
    ui::Text* subtitle = ui::CreateText(canvas, "Subtitle", "platform demo", Theme::bodySize, Theme::white.WithAlpha(0.75f));
    subtitle->rect().Place({0.5f, 1}, {0, -ui::kBannerRoom - 325}, {900, 70});

    auto soundOn = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::SoundOn, 128));
    auto soundOff = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::SoundOff, 128));
    ui::Button* home = ui::CreateIconButton(canvas, "HomeButton", Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Home, 128)),
                                            ui::ButtonStyle::Secondary, 140);
    home->rect().Place({0, 1}, {50, -ui::kBannerRoom - 20}, {140, 140});
    ui::Button* sound = ui::CreateIconButton(canvas, "SoundButton", soundOn, ui::ButtonStyle::Secondary, 140);
    sound->rect().Place({1, 1}, {-50, -ui::kBannerRoom - 20}, {140, 140});

    ui::Image* card = ui::CreateCard(canvas, "Card", {960, 800});
    card->rect().Place({0.5f, 0}, {0, 60}, {960, 800});
    // All the widgets of the card are created under this object, so they travel with it when the
    // animator slides it in.
    GameObject* c = card->gameObject();

    ui::Text* tapsText = ui::CreateText(c, "TapCount", "Taps: 0", Theme::headingSize, Theme::ink, TextAnchor::MiddleLeft);
    tapsText->fontStyle = FontStyle::Bold;
    tapsText->rect().Place({0, 1}, {70, -70}, {560, 100});
    ui::Text* hint = ui::CreateText(c, "Hint", "tap the world for sparks", 38, Theme::inkSoft, TextAnchor::MiddleLeft);
    hint->rect().Place({0, 1}, {70, -165}, {600, 60});

    ui::Image* gauge = ui::CreateRadialGauge(c, "Gauge", Theme::success, 0.5f, 190, 30);
    // The returned image is just the moving fill; its parent is the gauge as a whole, so that is
    // what gets placed. The percentage text also hangs on the parent and stretches over it. The
    // progress bar below is placed the same way.
    gauge->gameObject()->parent()->GetComponent<ui::RectTransform>()->Place({1, 1}, {-70, -45}, {190, 190});
    ui::Text* gaugeText = ui::CreateText(gauge->gameObject()->parent(), "GaugeText", "50%", 44, Theme::ink);
    gaugeText->fontStyle = FontStyle::Bold;
    gaugeText->rect().Stretch();

    ui::Button* play = ui::CreateButton(c, "PlayButton", "PLAY SOUND");
    play->rect().Place({0.5f, 1}, {0, -270}, {760, 170});

    ui::Text* volLabel = ui::CreateText(c, "VolumeLabel", "Volume", 44, Theme::ink, TextAnchor::MiddleLeft);
    volLabel->rect().Place({0, 0}, {70, 290}, {400, 60});
    ui::Text* volValue = ui::CreateText(c, "VolumeValue", "80%", 44, Theme::primary, TextAnchor::MiddleRight);
    volValue->fontStyle = FontStyle::Bold;
    volValue->rect().Place({1, 0}, {-70, 290}, {300, 60});
    // Runs from 0 to 1 and starts at 0.8, matching the "80%" written into the label above until
    // Start refreshes it.
    ui::Slider* vol = ui::CreateSlider(c, "VolumeSlider", 0, 1, 0.8f);
    vol->rect().Place({0.5f, 0}, {0, 150}, {820, ui::kMinTouch});

    ui::Image* bar = ui::CreateBar(c, "ProgressBar", Theme::accent, 0);
    bar->gameObject()->parent()->GetComponent<ui::RectTransform>()->Place({0.5f, 0}, {0, 70}, {820, 40});

    // The card rises into place; the bar fills over and over.
    auto ctl = std::make_shared<AnimatorController>();
    ctl->name = "DemoCard";
    // The card starts 800 below the bottom edge, its own height, and comes to rest at 60. That end
    // value must equal the offset given to Place, or the card would settle somewhere else.
    ctl->AddState("In").Move("Card", {0, -800, 0}, {0, 60, 0}, 0.6f, Ease::OutBack).Fade("Title", 0, 1, 0.5f, Ease::Linear, 0.1f);
    // Targets are paths of object names below the canvas, so renaming the card or the bar means
    // changing the path here too.
    ctl->AddState("Loop", true).Fill("Card/ProgressBar/Fill", 0, 1, 2.5f, Ease::InOutQuad);
    ctl->AddTransition("In", "Loop").AfterFinish();
    // Sits on the canvas because the paths "Card" and "Title" are given relative to it.
    auto* animator = canvas->AddComponent<Animator>();
    animator->controller = ctl;

    auto* demo = canvas->AddComponent<DemoController>();
    demo->cube = cubeGo->handle();
    demo->ball = ballGo->handle();
    demo->bubbles = bubbleGroup->handle();
    demo->backdrop = bg->handle();
    // The size comes from the sprite itself, so the scale already set on the backdrop does not
    // enter into it.
    demo->backdropSize = skySize;
    demo->wave = line;
    demo->confetti = confetti;
    demo->sparks = sparks;
    demo->sfx = sfx;
    demo->music = music;
    demo->tapsText = tapsText;
    demo->volumeText = volValue;
    demo->gaugeText = gaugeText;
    demo->gauge = gauge;
    // The button's picture is a child named "Icon"; swapping that image's sprite leaves the
    // button's own background alone.
    demo->soundIcon = Handle<ui::Image>(sound->gameObject()->FindChild("Icon")->GetComponent<ui::Image>());
    demo->volume = vol;
    demo->playButton = play;
    demo->soundButton = sound;
    demo->soundOn = soundOn;
    demo->soundOff = soundOff;
}

}  // namespace sandsmash
