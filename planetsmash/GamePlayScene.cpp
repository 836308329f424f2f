/*
 * Builds the planet-smash game screen in code: camera, planet, weapons and effects in BuildWorld,
 * the interface around them in BuildGamePlayKosmarSmash. The world is built in the middle of the
 * interface, because its controller takes the percentage label while the buttons need the
 * controller and the beam. Weapons, projectile objects, panels and tabs are tied together by list
 * index, so the catalogue order reaches as far as the click handlers. Effects are built switched
 * off and play when activated. Afterwards small components read the open panel and the chosen
 * weapon to keep rings, hint and spin in step.
 */
#include "planetsmash/GamePlayScene.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/Time.h"
#include "engine/fx/DissolveEffect.h"
#include "engine/physics3d/Physics3D.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Primitives.h"
#include "engine/render/Screen.h"
#include "engine/render/Shapes.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/UiBuilder.h"
#include "gamekit/Panels.h"
#include "planetsmash/Effects.h"
#include "planetsmash/GamePlay.h"
#include "planetsmash/PlanetMesh.h"
#include "planetsmash/PlanetSounds.h"
#include "planetsmash/PlanetVisuals.h"
#include "planetsmash/PointerPress.h"
#include "planetsmash/SelectionStore.h"
#include "planetsmash/Weapons.h"

namespace sandsmash {

namespace {

using ui::Theme;

// The planet object is scaled by this, so its core and parts are built for a radius of 1. Things
// placed outside the planet object, such as the aim point, the halo and the sparks, have to
// multiply by it themselves.
constexpr float kPlanetRadius = 1.8f;
const Vec3 kPlanetCenter{0, 0.45f, 0};
const Vec3 kBeamOrigin{1.45f, -0.75f, -5.5f};  // just off the right edge, above the weapon panel
constexpr float kTopBar = ui::kBannerRoom + 40;  // the round buttons sit just under the banner
constexpr float kPanelHeight = 660;  // the weapon panel at the bottom, UI units

using ui::Call;
using ui::Label;

Rgba Mix(Rgba a, Rgba b, float t) { return Rgba::Lerp(a, b, t); }

// A glowing orb: the picture of a projectile button (and its unlock key, by name).
std::shared_ptr<Image> OrbPicture(const WeaponKind& w, int size) {
    auto img = std::make_shared<Image>(size, size);
    // RewardedAdUnlockProjectile uses this name as its preference key. Renaming a picture in the
    // catalogue therefore locks that weapon again for players who had unlocked it.
    img->name = w.picture;
    const float c = (size - 1) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Runs from -1 to 1 across the picture: at size 192, c is 95.5, so pixel 0 gives -1
            // and pixel 191 gives 1. The corners reach r of about 1.41, outside both orb and halo,
            // and stay transparent.
            const float dx = (x - c) / c, dy = (y - c) / c;
            const float r = std::sqrt(dx * dx + dy * dy);
            Rgba col{0, 0, 0, 0};
            if (r < 0.62f) {
                // A highlight centred at (-0.22, 0.25) with radius 0.45, off the middle so that
                // the disc looks round. Squaring hl keeps it tight, and at its centre it mixes in
                // 80 percent white.
                const float hx = dx + 0.22f, hy = dy - 0.25f;
                const float hl = std::max(0.0f, 1 - std::sqrt(hx * hx + hy * hy) / 0.45f);
                col = Mix(w.core, w.glow, r / 0.62f);
                col = Mix(col, Rgba::White(), hl * hl * 0.8f);
                // Softens the rim: alpha is 1 up to r = 0.595 and falls to 0 at 0.62, which avoids
                // a jagged edge.
                col.a = std::clamp((0.62f - r) * 40, 0.0f, 1.0f);
            }
            // Full at r = 0.5 and gone at 0.95. It starts inside the orb's rim at 0.62, so the
            // fading rim blends into glow and not into a transparent gap. Halfway, at r = 0.725,
            // halo is 0.5 and the alpha 0.5 * 0.5 * 0.75, about 0.19.
            const float halo = std::clamp(1 - (r - 0.5f) / 0.45f, 0.0f, 1.0f);
            if (r >= 0.5f && halo > 0) {
                Rgba g = w.glow;
                g.a = halo * halo * 0.75f;
                // Over: the orb's own edge on top of its glow.
                const float a = col.a + g.a * (1 - col.a);
                // The weighted colours are divided by the combined alpha, so the stored colour is
                // not premultiplied; the test keeps a zero alpha out of the division.
                if (a > 0)
                    col = {(col.r * col.a + g.r * g.a * (1 - col.a)) / a, (col.g * col.a + g.g * g.a * (1 - col.a)) / a,
                           (col.b * col.a + g.b * g.a * (1 - col.a)) / a, a};
            }
            img->SetPixel(x, y, col);
        }
    img->Apply();
    return img;
}

// A beam streaking up to the right: the picture of a beam button.
std::shared_ptr<Image> BeamPicture(const WeaponKind& w, int size) {
    auto img = std::make_shared<Image>(size, size);
    img->name = w.picture;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = float(x) / size, v = float(y) / size;
            const float d = std::fabs((v - u)) / 1.4142f;  // distance from the diagonal
            const float along = (u + v) * 0.5f;
            // The streak widens from 0.05 at the near corner to 0.14 at the far one, which makes
            // it seem to come from a distance. The white core takes 35 percent of that: halfway
            // along, width is 0.095 and the core ends about 0.033 from the diagonal.
            const float width = 0.05f + 0.09f * along;
            float core = std::clamp(1 - d / (width * 0.35f), 0.0f, 1.0f);
            float glow = std::clamp(1 - d / width, 0.0f, 1.0f);
            // Fades the first and last eighth of the streak, since min(along, 1 - along) * 8
            // reaches 1 at 0.125. Without it the beam would be cut off hard at the picture's
            // corners.
            const float ends = std::clamp(std::min(along, 1 - along) * 8, 0.0f, 1.0f);
            Rgba c = Mix(w.glow, Rgba::White(), core);
            c.a = std::clamp((glow * glow * 0.9f + core) * ends, 0.0f, 1.0f);
            // The impact star at the far end.
            const float sx = u - 0.82f, sy = v - 0.82f;
            const float star = std::clamp(1 - std::sqrt(sx * sx + sy * sy) / 0.16f, 0.0f, 1.0f);
            if (star > 0) {
                c = Mix(c, Mix(w.glow, Rgba::White(), star), star);
                // The larger alpha wins, so the star's faint rim does not make the beam beneath it
                // more transparent.
                c.a = std::max(c.a, star);
            }
            img->SetPixel(x, y, c);
        }
    img->Apply();
    return img;
}

// Along u: bright pulses, so a scrolling beam visibly runs; across v: a hot core fading out.
std::shared_ptr<Image> BeamTexture() {
    static std::shared_ptr<Image> img;
    // Drawn on the first call and then shared by the beam materials, so a change to this image
    // shows on each of them.
    if (img) return img;
    constexpr int W = 128, H = 32;
    img = std::make_shared<Image>(W, H);
    img->name = "BeamTexture";
    img->wrapMode = WrapMode::Repeat;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Sampled at pixel centres, from -0.97 in row 0 to 0.97 in row 31, so the two halves
            // of the beam mirror each other.
            const float v = (y + 0.5f) / H * 2 - 1;
            // A wide and a narrow bell curve added together. Near the middle they sum to about
            // 1.35, which the clamp below flattens into a solid core; at v = 0.5 the narrow one is
            // gone and about 0.08 is left.
            const float across = std::exp(-v * v * 9) * 0.75f + std::exp(-v * v * 60) * 0.6f;
            const float u = float(x) / W;
            // The waves run 3 and 7 whole times across the picture, so its right edge meets its
            // left one without a seam when it repeats. A fractional count would show as a jump
            // travelling along the scrolling beam.
            const float pulse = 0.65f + 0.35f * (0.5f + 0.5f * std::sin(u * 6.2831853f * 3)) +
                                0.15f * std::sin(u * 6.2831853f * 7 + 1.1f);
            const float a = std::clamp(across * pulse, 0.0f, 1.0f);
            img->SetPixel(x, y, Rgba{1, 1, 1, a});
        }
    img->Apply();
    return img;
}

ParticleSystem* Particles(GameObject* go, ParticleSystem::Preset preset, std::vector<Rgba> colors) {
    auto* ps = go->AddComponent<ParticleSystem>();
    // The preset goes first, so the colours given here, and the fields callers set on the returned
    // system afterwards, are the last word.
    ps->ApplyPreset(preset);
    ps->colors = std::move(colors);
    return ps;
}

GameObject* Glow(GameObject* parent, const char* name, Rgba color, float size, int order) {
    GameObject* go = GameObject::Create(name, parent);
    auto* sr = go->AddComponent<SpriteRenderer>();
    static std::shared_ptr<Image> dot;
    // One 128-pixel dot serves all the glows; colour, order and scale are set per sprite. A size
    // of 0.7 passes 128 / 0.7, about 183, as the scale.
    if (!dot) dot = Shapes::SoftDot(128);
    sr->sprite = Shapes::SpriteOf(dot, 128.0f / size);
    sr->color = color;
    sr->sortingOrder = order;
    return go;
}

// A weapon button's picture exists only while its tab is open: nine tabs hold
// seventeen 192-pixel pictures and show two to four at a time.
class WeaponPictureWhileShown : public Component {
public:
    // Not owned: it points into the static catalogue lists, which outlive the scene. While it is
    // null, no picture is drawn.
    const WeaponKind* weapon = nullptr;
    bool beam = false;
    int size = 192;

    void OnEnable() override {
        auto* image = GetComponent<ui::Image>();
        // A sprite that is already there is kept, so the drawing is not repeated. The lock overlay
        // on a child object reads this picture's name when it is enabled, so the sprite has to be
        // in place before that.
        if (image && weapon && !image->sprite)
            image->sprite = Shapes::SpriteOf(beam ? BeamPicture(*weapon, size) : OrbPicture(*weapon, size));
    }
    void OnDisable() override {
        // Letting go of the sprite frees the picture if nothing else holds it, and the empty
        // sprite is what makes the next OnEnable draw it again.
        if (auto* image = GetComponent<ui::Image>()) image->sprite.reset();
    }
    const char* TypeName() const override { return "WeaponPictureWhileShown"; }
};

// Carries the results of BuildWorld to the code that wires up the buttons. These are plain
// pointers for use during the build; what must last, such as the click listeners, goes through
// handles.
struct Built {
    MagicFireProjectileKosmar* fire = nullptr;
    MagicBeamScriptKosmar* beam = nullptr;
    GamePlayManagers* manager = nullptr;
    GameObject* canvas = nullptr;
};

// Lights the tab whose panel is open.
class TabHighlight : public Component {
public:
    // In the same order as GamePlayManagers::Attacks: ring i lights for panel i. A panel that no
    // longer exists counts as closed.
    std::vector<Handle<GameObject>> rings;
    void LateUpdate() override {
        const GamePlayManagers* g = GamePlayManagers::GAMEMANAGERKosmar.Get();
        if (!g) return;
        for (size_t i = 0; i < rings.size() && i < g->Attacks.size(); ++i) {
            const GameObject* panel = g->Attacks[i].Get();
            GameObject* ring = rings[i].Get();
            // Taken from the panel itself and not from the tab click, so the ring is right however
            // the panel was opened. SetActive is called only when the state differs.
            const bool open = panel && panel->activeSelf();
            if (ring && ring->activeSelf() != open) ring->SetActive(open);
        }
    }
    const char* TypeName() const override { return "TabHighlight"; }
};

// The line under the percentage: what to do next.
class WeaponHint : public Component {
public:
    Handle<ui::Text> text;
    const char* pick = "PICK A WEAPON BELOW";
    // The cases are ranked. The collapse blanks the line before anything else, a chosen beam comes
    // before the projectile states, and a queued shot comes before the flight text. The in-flight
    // case has to precede the plain one, because IsProjectileSelected is true in both.
    void LateUpdate() override {
        const MagicFireProjectileKosmar* c = MagicFireProjectileKosmar::FIREPROJECTILEKosmar.Get();
        ui::Text* t = text.Get();
        if (!c || !t) return;
        const GameObject* boom = c->BigExplosion.Get();
        const NextShot* next = NextShot::instance.Get();
        // The beam fires once as a touch begins (holding only keeps it drawn).
        t->text = boom && boom->activeSelf()          ? ""
                  : c->IsLaserSelected                ? "EACH TAP FIRES ONE BEAM SHOT"
                  : next && next->waiting()           ? "NEXT SHOT QUEUED"
                  : c->IsProjectileSelected && c->IsProjectileExist ? "IN FLIGHT: TAP TO QUEUE THE NEXT"
                  : c->IsProjectileSelected           ? "TAP THE PLANET TO LAUNCH"
                                                      : pick;
    }
    const char* TypeName() const override { return "WeaponHint"; }
};

// The beam fires along one line to one aim point, once per tap: while it is
// chosen the planet turns faster and its axis wanders, so every tap meets a
// part still standing instead of the hole the last one burnt.
class BeamTurntable : public Component {
public:
    Handle<PlanetSpin> spin;
    float idleSpeed = 16, beamSpeed = 42;
    Vec3 idleAxis{0.18f, 1, -0.1f};

    void Update() override {
        PlanetSpin* s = spin.Get();
        const MagicFireProjectileKosmar* c = MagicFireProjectileKosmar::FIREPROJECTILEKosmar.Get();
        if (!s || !c) return;
        // The idle values are written back each frame, so the planet calms down as soon as the
        // beam is dropped. t_ is not reset, and the wandering picks up where it stopped when a
        // beam is chosen again.
        if (!c->IsLaserSelected) {
            s->degreesPerSecond = idleSpeed;
            s->axis = idleAxis;
            return;
        }
        t_ += Time::deltaTime();
        s->degreesPerSecond = beamSpeed;
        // The horizontal part circles with a constant length of 0.8 against a height of 1, so the
        // axis keeps a tilt of about 39 degrees while its direction moves round. One round takes 2
        // * pi / 0.45, about 14 seconds.
        s->axis = Vec3{0.8f * std::sin(t_ * 0.45f), 1, 0.8f * std::cos(t_ * 0.45f)};
    }
    const char* TypeName() const override { return "BeamTurntable"; }

private:
    float t_ = 0;
};

void BuildWorld(const PlanetLook& look, Built& b, ui::Text* percentage, Vec2 cameraAt) {
    // The camera stands at z = -10 and the planet's centre at z = 0. BuildGamePlayKosmarSmash uses
    // that distance of 10 and the 50 degree view to work out the sideways shift, so changing
    // either here means changing it there too.
    GameObject* camGo = CreateCamera({.position = {cameraAt.x, cameraAt.y, -10},
                                      .orthographic = false,
                                      .fieldOfView = 50,
                                      .background = Rgba::Hex(0x0B0A24)})
                            ->gameObject();
    camGo->AddComponent<CameraShake>();
    GameObject* sun = GameObject::Create("Sun");
    sun->transform.localRotation = Quat::Euler(24, -38, 0);
    auto* light = sun->AddComponent<Light>();
    light->ambient = Rgba::Hex(0x2E2A55);
    light->intensity = 1.15f;
    CreateStarfield(0x5747u);

    // A separate object and not a child of the planet, so it neither turns with the planet nor
    // disappears when the planet is switched off. For the same reason it gets the full radius,
    // while the core below gets 1.
    GameObject* haloRoot = GameObject::Create("PlanetHalo");
    haloRoot->transform.localPosition = kPlanetCenter;
    CreateHalo(haloRoot, look, kPlanetRadius);

    // The planet: solid wedge parts around a molten core, turned by a drag and a slow spin.
    GameObject* planet = GameObject::Create("Plannet");
    planet->transform.localPosition = kPlanetCenter;
    planet->transform.localScale = {kPlanetRadius, kPlanetRadius, kPlanetRadius};
    planet->transform.localRotation = Quat::AngleAxis(-18, Vec3::Right());
    planet->AddComponent<RotateWithFingerKosmar>()->rotSpeed = 4;
    auto* spin = planet->AddComponent<PlanetSpin>();
    // BeamTurntable overwrites this with its own idleSpeed, also 16, while the controller exists.
    // Changing the idle speed for good means changing it there.
    spin->degreesPerSecond = 16;
    planet->AddComponent<BeamTurntable>()->spin = spin;
    GameObject* core = CreateCore(planet, look, 1);
    // The exposed core glows like a target, so it is one: a press on it sends
    // the projectile to the centre through the parts around it.
    // A trigger: beam and camera rays pass it, presses do not.
    auto* coreCollider = core->AddComponent<SphereCollider>();
    coreCollider->radius = kPlanetCoreRadius;
    coreCollider->isTrigger = true;
    core->AddComponent<PlanetPartPress>();
    CreateRing(planet, look);
    const std::vector<Handle<GameObject>> parts = CreatePlanetParts(planet, look);
    planet->SetActive(false);  // the controller shows it once before the first frame

    // Stands at the planet's centre without being its child, so the planet's turning and scale do
    // not touch it.
    GameObject* target = GameObject::Create("Target");
    target->transform.localPosition = kPlanetCenter;

    // The beam's aim point: on the surface facing the beam's origin.
    const Vec3 toOrigin = (kBeamOrigin - kPlanetCenter).Normalized();
    GameObject* aim = GameObject::Create("LaserBeamEnd");
    // The direction is (1.45, -1.2, -5.5) scaled to length 1, about (0.25, -0.21, -0.95). At 96
    // percent of the radius, 1.728, the point lands near (0.43, 0.09, -1.63), a little under the
    // surface, so the beam meets the planet instead of stopping short of it.
    aim->transform.localPosition = kPlanetCenter + toOrigin * (kPlanetRadius * 0.96f);
    GameObject* reticle = Glow(nullptr, "BeamEndPosition", Rgba::Hex(0xFFFFFF, 0.18f), 0.7f, 20);
    reticle->transform.localPosition = aim->transform.localPosition;

    // Sparks scattered over the planet's face: they serve beam and projectile hits alike.
    GameObject* scatter = GameObject::Create("HitScatterParticle");
    // Moved half a radius toward the camera, so sparks starting within 1.44 of this point show in
    // front of the planet's face more than behind it.
    scatter->transform.localPosition = kPlanetCenter + Vec3{0, 0, -kPlanetRadius * 0.5f};
    auto* sparks = Particles(scatter, ParticleSystem::Preset::Sparks, {Rgba::Hex(0xFFFFFF), Rgba::Hex(0xFFE08A), look.burn});
    sparks->burstCount = 26;
    sparks->shapeRadius = kPlanetRadius * 0.8f;
    sparks->startSpeedMin = 2, sparks->startSpeedMax = 6;
    sparks->gravityModifier = 0;
    // The object switches itself off after 0.45 seconds, so a later hit can activate it again and
    // replay the sparks.
    scatter->AddComponent<EffectBurst>()->lifetime = 0.45f;
    // Switched off last, like the other effects built here: their components act in OnEnable, and
    // the game plays an effect by activating its object.
    scatter->SetActive(false);

    GameObject* explosion = GameObject::Create("BigExplosion");
    explosion->transform.localPosition = kPlanetCenter;
    auto* boom = Particles(explosion, ParticleSystem::Preset::Burst, {look.core, look.burn, Rgba::White()});
    boom->burstCount = 160;
    // Kept above burstCount so the whole burst of 160 fits; the shards below leave room in the
    // same way, with 140 for 120.
    boom->maxParticles = 200;
    boom->startSpeedMin = 3, boom->startSpeedMax = 9;
    boom->startSizeMin = 0.4f, boom->startSizeMax = 0.9f;
    boom->startLifetimeMin = 0.9f, boom->startLifetimeMax = 1.8f;
    boom->shapeRadius = kPlanetRadius * 0.6f;
    boom->gravityModifier = 0;
    boom->drag = 1.2f;
    GameObject* shards = GameObject::Create("Shards", explosion);
    auto* streaks = Particles(shards, ParticleSystem::Preset::Sparks, {Rgba::White(), look.burn, look.core});
    streaks->burstCount = 120;
    streaks->maxParticles = 140;
    streaks->startSpeedMin = 6, streaks->startSpeedMax = 14;
    streaks->startLifetimeMin = 0.6f, streaks->startLifetimeMax = 1.4f;
    streaks->shapeRadius = kPlanetRadius * 0.8f;
    streaks->gravityModifier = 0;
    // No lifetime here on purpose of the object staying active: CollapseBlast on the same object
    // needs its updates to show the result after 1.8 seconds, and WeaponHint reads the active
    // state to keep its line blank.
    explosion->AddComponent<EffectBurst>();
    auto* blast = explosion->AddComponent<CollapseBlast>();
    blast->parts = parts;
    blast->core = core;
    explosion->AddComponent<SoundOnEnable>()->clip = PlanetSounds::Boom();
    explosion->SetActive(false);

    GameObject* controllerGo = GameObject::Create("MagicFireProjectile");
    auto* fire = controllerGo->AddComponent<MagicFireProjectileKosmar>();
    controllerGo->AddComponent<NextShot>();
    fire->Plannets = target;
    fire->LaserBeamEnd = aim;
    fire->HitScatterParticle = scatter;
    fire->BeamEndPosition = reticle;
    fire->Plannet = planet;
    // The controller's two lists and the blast's list name the same part objects, in the order
    // CreatePlanetParts made them.
    fire->PlannetParts = parts;
    fire->Parts = parts;
    fire->BigExplosion = explosion;
    fire->ShowPercentage = percentage;
    // Also the starting value of the speed slider, so it should stay within the slider's range of
    // 3 to 18.
    fire->_Speed = 9;
    // Follows the order of ShippedPlanets, so a material's index equals the planet index kept in
    // the preferences. The parts themselves start with a plain white placeholder.
    for (const PlanetLook& l : ShippedPlanets()) fire->PlannetMat.push_back(PlanetMaterial(l));
    b.fire = fire;

    // Launch points: off the bottom corners, close to the viewer.
    const Vec3 spawns[] = {{-2.4f, -3.2f, -6}, {2.4f, -3.2f, -6}, {0, -3.8f, -6.5f}};
    for (int i = 0; i < 3; ++i) {
        GameObject* s = GameObject::Create("SpawnPosition" + std::to_string(i));
        s->transform.localPosition = spawns[i];
        // Turned to face the planet's centre: the first point, at (-2.4, -3.2, -6), looks along
        // (2.4, 3.65, 6).
        s->transform.localRotation = LookRotation(kPlanetCenter - spawns[i]);
        fire->spawnPosition.push_back(s);
    }

    const auto& kinds = ProjectileKinds();
    // projectiles[i] must stay the object for ProjectileKinds()[i], because the weapon buttons
    // pass that index to ShootProjectile. Skipping a kind in this loop would make the later
    // buttons launch the wrong weapon.
    for (size_t i = 0; i < kinds.size(); ++i) {
        const WeaponKind& w = kinds[i];
        GameObject* go = GameObject::Create(std::string("Projectile") + w.picture);
        go->transform.localPosition = spawns[0];
        auto* rb = go->AddComponent<Rigidbody>();
        // Kinematic and without gravity, so the physics step neither drops the projectile nor
        // pushes it off its path.
        rb->SetKinematic(true);
        rb->SetUseGravity(false);
        auto* trigger = go->AddComponent<SphereCollider>();
        trigger->isTrigger = true;
        trigger->radius = w.size * 1.1f;
        auto* script = go->AddComponent<MagicProjectileScript>();
        // The visible ball, the trail and the launch sound sit on a child, apart from the
        // rigidbody and the trigger. They can be switched off and on by themselves, and switching
        // them on restarts trail and sound.
        GameObject* body = GameObject::Create("Body", go);
        body->AddComponent<MeshFilter>()->mesh = Primitives::Sphere(w.size, 20, 12);
        body->AddComponent<MeshRenderer>()->material = Material::Create(w.core, Material::Shading::Unlit);
        Glow(body, "Glow", w.glow.WithAlpha(0.9f), w.size * 5, 12);
        auto* trail = Particles(body, ParticleSystem::Preset::Flames, {w.glow.WithAlpha(0.7f), w.core.WithAlpha(0.6f)});
        trail->rateOverTime = 90;
        trail->startSpeedMin = 0.1f, trail->startSpeedMax = 0.4f;
        trail->startSizeMin = w.size * 1.6f, trail->startSizeMax = w.size * 2.4f;
        trail->startLifetimeMin = 0.25f, trail->startLifetimeMax = 0.45f;
        trail->gravityModifier = 0;
        trail->shapeRadius = w.size * 0.5f;
        trail->playOnAwake = true;
        trail->looping = true;
        body->AddComponent<SoundOnEnable>()->clip = PlanetSounds::Launch();
        body->AddComponent<EffectBurst>();  // a fresh trail on every launch

        // Not a child of the projectile, so it keeps playing when the projectile is switched off
        // after a hit.
        GameObject* impact = GameObject::Create(std::string("Impact") + w.picture);
        auto* burst = Particles(impact, ParticleSystem::Preset::Burst, {w.core, w.glow, Rgba::White()});
        burst->burstCount = 70;
        burst->startSizeMin = w.size * 1.5f, burst->startSizeMax = w.size * 3;
        burst->startSpeedMin = 2, burst->startSpeedMax = 7;
        burst->shape = ParticleSystem::Shape::Cone;
        burst->coneAngle = 70;
        GameObject* flying = GameObject::Create("Sparks", impact);
        auto* sp = Particles(flying, ParticleSystem::Preset::Sparks, {Rgba::White(), w.glow});
        sp->shape = ParticleSystem::Shape::Cone;
        sp->coneAngle = 60;
        sp->gravityModifier = 0.2f;
        impact->AddComponent<EffectBurst>();
        impact->AddComponent<SoundOnEnable>()->clip = PlanetSounds::Impact();
        impact->SetActive(false);
        script->impactParticle = impact;

        go->SetActive(false);
        fire->projectiles.push_back(go);
    }

    // The beam: one line, muzzle and impact per kind, from below the screen to the aim point.
    GameObject* beamGo = GameObject::Create("MagicBeam");
    beamGo->transform.localPosition = kBeamOrigin;
    auto* beam = beamGo->AddComponent<MagicBeamScriptKosmar>();
    beam->beamEndOffset = 0.3f;
    // beamLines, beamStarts and beamEnds are filled side by side, one entry in each per round. The
    // same index therefore finds the line, muzzle and impact of one beam, and it is the number the
    // beam buttons pass to OnButtonDown.
    for (const WeaponKind& w : BeamKinds()) {
        GameObject* lineGo = GameObject::Create(w.label);
        auto* line = lineGo->AddComponent<LineRenderer>();
        line->startWidth = w.size;
        line->endWidth = w.size * 0.7f;
        line->startColor = w.glow;
        line->endColor = Mix(w.glow, w.core, 0.5f);
        // One material per kind, shared by the coloured line and its core, so a change made to it
        // shows on both. Additive blending makes the beam brighten what lies behind it, and the
        // texture's transparent edges add nothing.
        auto m = Material::Create(Rgba::White(), Material::Shading::Unlit);
        m->blend = Material::Blend::Additive;
        m->mainTexture = BeamTexture();
        line->material = m;
        line->sortingOrder = 30;
        line->SetPositions({kBeamOrigin, aim->transform.localPosition});
        lineGo->AddComponent<BeamPulse>();
        // A white-hot core line inside the coloured one.
        GameObject* coreGo = GameObject::Create("Core", lineGo);
        auto* core = coreGo->AddComponent<LineRenderer>();
        core->startWidth = w.size * 0.3f;
        core->endWidth = w.size * 0.2f;
        core->startColor = core->endColor = Rgba{1, 1, 1, 0.9f};
        core->material = m;
        core->sortingOrder = 31;
        // The core line gets no points of its own; this component takes them from the parent's
        // line, so the core has to remain its child.
        coreGo->AddComponent<BeamCoreFollow>();
        lineGo->SetActive(false);
        beam->beamLines.push_back(lineGo);

        GameObject* muzzle = GameObject::Create(std::string(w.picture) + "Start");
        auto* flame = Particles(muzzle, ParticleSystem::Preset::Flames, {w.glow.WithAlpha(0.7f), w.core.WithAlpha(0.6f)});
        flame->playOnAwake = true;
        flame->startSizeMin = 0.5f, flame->startSizeMax = 0.8f;
        Glow(muzzle, "Glow", w.glow.WithAlpha(0.9f), 1.4f, 29);
        muzzle->AddComponent<EffectBurst>();
        muzzle->AddComponent<SoundOnEnable>()->clip = PlanetSounds::Zap();
        muzzle->SetActive(false);
        beam->beamStarts.push_back(muzzle);

        GameObject* hitGo = GameObject::Create(std::string(w.picture) + "End");
        auto* hitSparks = Particles(hitGo, ParticleSystem::Preset::Sparks, {Rgba::White(), w.glow, w.core});
        // The impact opens with a burst of 30 and goes on at 70 sparks a second. Its EffectBurst
        // has no lifetime, so it lasts until something switches the object off.
        hitSparks->looping = true;
        hitSparks->rateOverTime = 70;
        hitSparks->burstCount = 30;
        hitSparks->duration = 1;
        hitSparks->gravityModifier = 0.1f;
        // Toward the beam's origin, so the planet's surface does not cut the glow.
        Glow(hitGo, "Glow", w.glow.WithAlpha(0.95f), w.size * 4, 32)->transform.localPosition = {0, 0, 0.5f};
        Glow(hitGo, "Hot", Rgba::Hex(0xFFFFFF, 0.9f), w.size * 1.8f, 33)->transform.localPosition = {0, 0, 0.55f};
        hitGo->AddComponent<EffectBurst>();
        hitGo->SetActive(false);
        beam->beamEnds.push_back(hitGo);
    }
    b.beam = beam;

    GameObject* input = GameObject::Create("PointerInput");
    input->AddComponent<PointerPressInput>();
}

}  // namespace

std::vector<Handle<GameObject>> CreatePlanetParts(GameObject* planet, const PlanetLook& look) {
    const PlanetGeometry geometry = BuildPlanetGeometry(look);
    // One plain white material shared by the parts; a change made through it would colour them
    // together.
    auto placeholder = Material::Create(Rgba::White());
    std::vector<Handle<GameObject>> parts;
    parts.reserve(geometry.parts.size());
    for (size_t i = 0; i < geometry.parts.size(); ++i) {
        const PlanetPart& part = geometry.parts[i];
        GameObject* go = GameObject::Create("Part" + std::to_string(i), planet);
        // The position is relative to the planet's centre, in units of its radius. It therefore
        // also tells which way is outward when a collapse pushes the part away.
        go->transform.localPosition = part.center;
        go->AddComponent<MeshFilter>()->mesh = part.mesh;
        go->AddComponent<MeshRenderer>()->material = placeholder;
        // Presses and rays meet a mesh of its own and not the drawn one, so a change to the drawn
        // shape has to be matched in part.collider.
        go->AddComponent<MeshCollider>()->sharedMesh = part.collider;
        // The duration set below spreads from 0.9 to 1.4 seconds without a random source, so a
        // part burns alike in each build. 7919 leaves 41 when divided by 101, which gives part 0
        // 0.9 seconds, part 1 1.105 and part 2 1.31. The first 101 parts get different values.
        auto* burn = go->AddComponent<fx::DissolveEffect>();
        burn->edgeColor = look.burn;
        burn->noiseScale = 3.2f;
        // Not all at once: a collapse crumbles rather than blinking out.
        burn->duration = 0.9f + 0.5f * float((i * 7919u) % 101u) / 100.0f;
        go->AddComponent<PlanetPartPress>();
        parts.push_back(go);
    }
    return parts;
}

// ---------------------------------------------------------------- weapon catalogue

const std::vector<WeaponKind>& ProjectileKinds() {
    // An entry's position is its weapon number, used by ShootProjectile and by the controller's
    // projectile list, so moving one here moves it in both. The third value is the tab. Tab 5 is
    // missing because the beams fill it; the other eight need at least one entry, since the scene
    // takes the first one for the tab's icon. Pointers to these entries are kept by
    // WeaponPictureWhileShown, so the list must not change once built.
    static const std::vector<WeaponKind> kinds = {
        {"METEOR", "Meteor", 0, Rgba::Hex(0xFFB36B), Rgba::Hex(0xFF5A1F), 0.22f, false},
        {"ASTEROID", "Asteroid", 0, Rgba::Hex(0xD9D2C5), Rgba::Hex(0xA08C70), 0.3f, true},
        {"FIREBALL", "Fireball", 1, Rgba::Hex(0xFFE36B), Rgba::Hex(0xFF4A12), 0.25f, false},
        {"SUN FLARE", "SunFlare", 1, Rgba::Hex(0xFFFFFF), Rgba::Hex(0xFFC21F), 0.32f, true},
        {"ICE COMET", "IceComet", 2, Rgba::Hex(0xE8FBFF), Rgba::Hex(0x3FC8FF), 0.22f, false},
        {"FROST ORB", "FrostOrb", 2, Rgba::Hex(0xFFFFFF), Rgba::Hex(0x8FA8FF), 0.3f, true},
        {"PLASMA", "PlasmaBall", 3, Rgba::Hex(0xFFC8F5), Rgba::Hex(0xE040FB), 0.24f, false},
        {"NOVA", "Nova", 3, Rgba::Hex(0xFFFFFF), Rgba::Hex(0xFF5C9E), 0.34f, true},
        {"ACID", "AcidBlob", 4, Rgba::Hex(0xE4FF8A), Rgba::Hex(0x3CD656), 0.24f, false},
        {"SPORE", "Spore", 4, Rgba::Hex(0xFFF7A8), Rgba::Hex(0x9BE03C), 0.3f, true},
        {"SHOCK ORB", "ShockOrb", 6, Rgba::Hex(0xFFFFFF), Rgba::Hex(0x4FA8FF), 0.24f, false},
        {"THUNDER", "Thunder", 6, Rgba::Hex(0xFFFBE0), Rgba::Hex(0xFFE03C), 0.3f, true},
        {"BLACK HOLE", "BlackHole", 7, Rgba::Hex(0x1A0B2E), Rgba::Hex(0x9B5CFF), 0.3f, false},
        {"DARK MATTER", "DarkMatter", 7, Rgba::Hex(0x2A0B1E), Rgba::Hex(0xFF3C7A), 0.36f, true},
        {"STAR SHARD", "StarShard", 8, Rgba::Hex(0xFFFFFF), Rgba::Hex(0xFFC542), 0.22f, false},
        {"SUPERNOVA", "Supernova", 8, Rgba::Hex(0xFFFFFF), Rgba::Hex(0x7FE3FF), 0.4f, true},
    };
    return kinds;
}

const std::vector<WeaponKind>& BeamKinds() {
    // Numbered separately from the projectiles, starting at 0 again. The scene puts the whole list
    // on the beam tab without looking at the tab value, and its four entries are what bring in the
    // crowded layout with two-line names.
    static const std::vector<WeaponKind> kinds = {
        {"RED LASER", "RedLaser", 5, Rgba::Hex(0xFFD0C8), Rgba::Hex(0xFF2A3C), 0.3f, false},
        {"PLASMA BEAM", "PlasmaBeam", 5, Rgba::Hex(0xD8FFD0), Rgba::Hex(0x2EFF6A), 0.42f, false},
        {"ION RAY", "IonRay", 5, Rgba::Hex(0xD8F4FF), Rgba::Hex(0x2EB8FF), 0.55f, true},
        {"VOID LANCE", "VoidLance", 5, Rgba::Hex(0xF0D8FF), Rgba::Hex(0xA23CFF), 0.7f, true},
    };
    return kinds;
}

const char* AttackTitle(int tab) {
    // Sized by kAttackCount: a title too many does not compile, but one too few would leave a null
    // pointer at the end.
    static const char* const titles[kAttackCount] = {"ROCKS", "FIRE", "ICE", "PLASMA", "TOXIC",
                                                     "BEAMS", "STORM", "VOID", "COSMIC"};
    return tab >= 0 && tab < kAttackCount ? titles[tab] : "";
}

// ---------------------------------------------------------------- the scene

void BuildGamePlayKosmarSmash(SceneBuild&) {
    const auto& looks = ShippedPlanets();
    int chosen = Prefs().GetInt(kCurrentSelectedPlayerKey);
    // The fallback to planet 0 holds for this build; the stored choice is not rewritten here.
    if (chosen < 0 || chosen >= int(looks.size())) chosen = 0;  // the controller reports it
    const PlanetLook& look = looks[size_t(chosen)];

    GameObject* canvas = ui::CreateCanvas("GamePlayCanvas");
    Built b;
    b.canvas = canvas;
    // Sideways the weapon panel stands at the right and the planet, with its
    // share and hint, in the room left of it (the camera looks past its centre).
    const bool side = ui::Canvas::SidewaysPhone();
    const float width = canvas->GetComponent<ui::Canvas>()->size().x, height = canvas->GetComponent<ui::Canvas>()->size().y;
    // Half of the panel and its margin, (1120 + 20) / 2 = 570, is how far the planet's column
    // moves left. Below, that becomes a camera shift to the right in world units. Half the view's
    // height at distance 10 is 10 * tan(25 degrees), about 4.66, and the canvas width cancels out:
    // on a canvas 1080 high the shift is 570 / 540 * 4.66, about 4.92.
    const float panelWidth = 1120, planetX = side ? -(panelWidth + 20) * 0.5f : 0;
    // Half the view's width at the planet's distance (10) for a 50 degree view.
    const float cameraX = side ? -planetX / (width * 0.5f) * 10 * std::tan(25 * 3.14159265f / 180) * width / height : 0;

    // Top: home, the share of the planet left, restart and back to the planets.
    ui::Image* pill = ui::CreateImage(canvas, "PercentagePill", Rgba::Hex(0x000000, 0.32f), 60);
    // Labels and decoration do not take touches, so a drag or a press that begins on them still
    // reaches the planet or the button behind.
    pill->raycastTarget = false;
    pill->rect().Place({0.5f, 1}, {planetX, -215}, {400, 150});
    ui::Text* percent = Label(pill->gameObject(), "ShowPercentage", "100 %", 96, Theme::white);
    percent->shadow = true;
    percent->rect().Stretch(0, 40, 0, 0);
    ui::Text* caption = Label(pill->gameObject(), "Caption", "PLANET LEFT", ui::kMinText, Theme::gold);
    caption->rect().Place({0.5f, 0}, {0, 4}, {400, 44});
    ui::Text* hint = Label(canvas, "Hint", "PICK A WEAPON BELOW", 36, Rgba::Hex(0xFFFFFF, 0.8f));
    // Upright the hint stands 24 units above the weapon panel, at 684. Sideways the panel is
    // beside it and not below, so 40 from the bottom edge is enough.
    hint->rect().Place({0.5f, 0}, {planetX, side ? 40 : kPanelHeight + 24}, {900, 56});
    auto* weaponHint = canvas->AddComponent<WeaponHint>();
    weaponHint->text = hint;
    if (side) weaponHint->pick = "PICK A WEAPON";

    // Sideways the camera also looks a little higher, so the planet clears the share.
    BuildWorld(look, b, percent, {cameraX, side ? 0.9f : 0.0f});
    // The listeners below bind to these two, so BuildWorld has to run before the buttons are made.
    MagicFireProjectileKosmar* fire = b.fire;
    MagicBeamScriptKosmar* beam = b.beam;

    GameObject* managerGo = GameObject::Create("GamePlayManager");
    auto* manager = managerGo->AddComponent<GamePlayManagers>();
    auto* click = managerGo->AddComponent<AudioSource>();
    click->clip = AudioClip::Synth(AudioClip::Kind::Click);
    manager->ButtonSFX = click;
    // In this screen the store only makes sure the first planet stays unlocked.
    managerGo->AddComponent<SelectionStoreHandlerKosmar>();

    auto roundButton = [&](const char* name, Shapes::IconKind icon, Vec2 anchor, Vec2 pos) {
        ui::Button* btn = ui::CreateIconButton(canvas, name, Shapes::SpriteOf(Shapes::Icon(icon, 128)),
                                               ui::ButtonStyle::Secondary, ui::kMinTouch);
        btn->rect().Place(anchor, pos, {ui::kMinTouch, ui::kMinTouch});
        return btn;
    };
    kit::HomeButton(canvas, {.offset = {40, -kTopBar}, .home = Call(manager, [](GamePlayManagers& m) { m.HomeKosmar(); })});
    roundButton("RestartButton", Shapes::IconKind::Restart, {1, 1}, {-40, -kTopBar})
        ->onClick.AddListener(Call(manager, [](GamePlayManagers& m) { m.RestartKosmar(); }));
    roundButton("GoToCharSelectionButton", Shapes::IconKind::Star, {1, 1}, {-190, -kTopBar})
        ->onClick.AddListener(Call(fire, [](MagicFireProjectileKosmar& f) { f.GoToCharSelection(); }));

    // The projectile speed, under the percentage.
    ui::Text* speedLabel = Label(canvas, "SpeedLabel", "SPEED", ui::kMinText, Rgba::Hex(0xFFFFFF, 0.7f));
    speedLabel->rect().Place({0, 1}, {40, -386}, {150, 48});
    ui::Slider* speed = ui::CreateSlider(canvas, "SpeedSlider", 3, 18, fire->_Speed);
    speed->rect().Place({0, 1}, {40, -400}, {300, ui::kMinTouch});
    // The new value is not passed on, because OnSliderChange takes no argument. The controller is
    // given the slider itself as val just after this.
    speed->onValueChanged.AddListener([h = Handle<MagicFireProjectileKosmar>(fire)](float) {
        if (MagicFireProjectileKosmar* f = h.Get()) f->OnSliderChange();
    });
    fire->val = speed;

    // Flashes: a projectile hit, and the collapse.
    ui::Image* flash = ui::CreatePanel(canvas, "HitEffect", Rgba::Hex(0xFFF1D6, 0));
    flash->raycastTarget = false;
    auto* hitFlash = flash->gameObject()->AddComponent<ScreenFlash>();
    hitFlash->peakAlpha = 0.35f;
    hitFlash->shake = 0.8f;
    // ScreenFlash starts in OnEnable, so the controller flashes the screen by activating this
    // object. Until then the image is also fully transparent.
    flash->gameObject()->SetActive(false);
    fire->HitEffect = flash->gameObject();

    // The weapon panel: the open category's weapons over a row of nine tabs.
    ui::Image* panel = ui::CreateImage(canvas, "WeaponPanel", Rgba::Hex(0x15122E, 0.92f), 48);
    // The panel is 48 units taller than needed and starts 48 below the screen's edge. That hides
    // its lower rounded corners, also 48, and leaves kPanelHeight in view.
    if (side) panel->rect().Place({1, 0}, {-20, -48}, {panelWidth, kPanelHeight + 48});
    else panel->rect().Place({0.5f, 0}, {0, -48}, {panelWidth, kPanelHeight + 48});
    panel->shadowSize = 30;
    GameObject* panelGo = panel->gameObject();
    ui::Image* tabBar = ui::CreateImage(panelGo, "TabBar", Rgba::Hex(0xFFFFFF, 0.06f), 40);
    tabBar->raycastTarget = false;
    tabBar->rect().Place({0.5f, 0}, {0, 66}, {1060, 300});

    // Belongs to the canvas and not to a category panel, so closing a panel does not hide it.
    // ProjectsEnableDisable::OnClick switches it off itself when the tab changes.
    ui::Image* selected = ui::CreateImage(canvas, "SelectedImage", Theme::gold, 100);
    selected->ringWidth = 10;
    selected->raycastTarget = false;
    fire->SelectedImage = selected->gameObject();

    std::vector<Handle<GameObject>> rings;
    const auto& projectiles = ProjectileKinds();
    const auto& beams = BeamKinds();
    // A row of four (the beams) leaves too little width for a two-word name on
    // one line: there the discs are smaller and raised and each word has its line.
    auto weaponButton = [&](GameObject* row, const WeaponKind& w, bool isBeam, int number, float x, float labelWidth,
                            bool twoLines) {
        const float d = twoLines ? 160 : 190, y = twoLines ? 50 : 20;
        ui::Image* bg = ui::CreateImage(row, std::string(w.picture) + "Button", Rgba::White(), d * 0.5f);
        // Before the lock overlay below, which reads the picture's name when it wakes.
        auto* picture = bg->gameObject()->AddComponent<WeaponPictureWhileShown>();
        // w must refer to an entry of the static catalogue, since its address is kept for as long
        // as the button lives; a local copy would leave the pointer dangling.
        picture->weapon = &w;
        picture->beam = isBeam;
        bg->rect().Place({0.5f, 0.5f}, {x, y}, {d, d});
        ui::Image* disc = ui::CreateImage(bg->gameObject(), "Disc", Rgba::Hex(0xFFFFFF, 0.08f), d * 0.5f);
        disc->raycastTarget = false;
        disc->rect().Stretch();
        auto* button = bg->gameObject()->AddComponent<ui::Button>();
        button->targetGraphic = Handle<ui::Graphic>(bg);
        // The number counts within its own list, so the two kinds of button must call different
        // receivers: number 1 is the plasma beam for OnButtonDown and the asteroid for
        // ShootProjectile.
        if (isBeam)
            button->onClick.AddListener(Call(beam, [number](MagicBeamScriptKosmar& m) { m.OnButtonDown(number); }));
        else
            button->onClick.AddListener(Call(fire, [number](MagicFireProjectileKosmar& f) { f.ShootProjectile(number); }));
        std::string shown = w.label;
        // Turns "RED LASER" into two lines by replacing the space; the catalogue label is
        // untouched, because shown is a copy.
        if (twoLines) std::replace(shown.begin(), shown.end(), ' ', '\n');
        ui::Text* name =
            Label(row, (std::string(w.picture) + "Label").c_str(), shown, ui::kMinText, Rgba::Hex(0xFFFFFF, 0.85f));
        if (twoLines) {
            name->alignment = TextAnchor::UpperCenter;
            // For the smaller disc this is 50 - 80 - 52 = -82. The disc's lower edge is at -30 and
            // the label, 88 high, reaches up to -38, so the two do not touch.
            name->rect().Place({0.5f, 0.5f}, {x, y - d * 0.5f - 52}, {labelWidth, 88});
        } else {
            name->rect().Place({0.5f, 0.5f}, {x, -100}, {labelWidth, 44});
        }
        // Weapons that are free from the start end here; the rest of the lambda builds the lock.
        if (!w.rewarded) return;
        // The lock overlay: its own picture and button over the weapon's.
        ui::Image* lock = ui::CreateImage(bg->gameObject(), std::string(w.picture) + "Lock", Rgba::Hex(0x0B0A24, 0.72f), d * 0.5f);
        lock->rect().Stretch();
        // The lock covers the weapon's button with one of its own, so a click opens the offer and
        // does not choose the weapon. Once the overlay is switched off, the button beneath gets
        // the clicks.
        auto* lockButton = lock->gameObject()->AddComponent<ui::Button>();
        lockButton->targetGraphic = Handle<ui::Graphic>(lock);
        ui::Image* icon = ui::CreateImage(lock->gameObject(), "Icon", Rgba::White());
        icon->sprite = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Lock, 128));
        icon->preserveAspect = true;
        icon->raycastTarget = false;
        icon->rect().Place({0.5f, 0.5f}, {0, 20}, {76, 76});
        ui::Image* ad = ui::CreateImage(lock->gameObject(), "AdBadge", Theme::gold, 24);
        ad->raycastTarget = false;
        ad->rect().Place({0.5f, 0}, {0, 12}, {100, 48});
        Label(ad->gameObject(), "Text", "AD", ui::kMinText, Theme::ink)->rect().Stretch();
        // Has to sit directly under the weapon button, because it reads its key from its parent's
        // picture, and on the same object as the lock's Button, whose clicks it listens to.
        lock->gameObject()->AddComponent<RewardedAdUnlockProjectile>();
    };

    // Each round adds one panel, one ring and one tab button, so Attacks[tab], rings[tab] and
    // AttackNumber agree. TabHighlight and ProjectsEnableDisable both depend on that.
    for (int tab = 0; tab < kAttackCount; ++tab) {
        GameObject* attack = ui::CreateUiObject(panelGo, std::string("Attack") + std::to_string(tab + 1));
        attack->GetComponent<ui::RectTransform>()->Place({0.5f, 1}, {0, -20}, {1080, 380});
        Label(attack, "Title", AttackTitle(tab), ui::kMinText, Theme::gold)->rect().Place({0.5f, 1}, {0, -6}, {600, 48});
        GameObject* row = ui::CreateUiObject(attack, "Row");
        // Pairs each weapon with its place in the full list, not with its place on the tab.
        // THUNDER, for example, is the second weapon on its tab but keeps the number 11.
        std::vector<std::pair<const WeaponKind*, int>> list;
        if (tab == static_cast<int>(Attack::Attack6)) {
            for (size_t i = 0; i < beams.size(); ++i) list.push_back({&beams[i], int(i)});
        } else {
            for (size_t i = 0; i < projectiles.size(); ++i)
                if (projectiles[i].tab == tab) list.push_back({&projectiles[i], int(i)});
        }
        // Two weapons stand far enough apart for their names on one line.
        const bool crowded = list.size() > 3;
        const float step = crowded ? 250 : 340;
        for (size_t i = 0; i < list.size(); ++i) {
            // Centres the row on 0: two weapons stand at -170 and 170, four at -375, -125, 125 and
            // 375.
            const float x = (float(i) - (list.size() - 1) * 0.5f) * step;
            weaponButton(row, *list[i].first, tab == static_cast<int>(Attack::Attack6), list[i].second, x, step - 10,
                         crowded);
        }
        // Starts with the first category open, matching the ring switched on below.
        attack->SetActive(tab == 0);
        manager->Attacks.push_back(attack);

        // Its tab: the category's first weapon picture in a round button, five
        // tabs over four (nine thumb-sized ones do not fit across a phone).
        const WeaponKind& face = *list.front().first;
        const float d = ui::kMinTouch;
        // Tabs 0 to 4 fill the upper row and 5 to 8 the lower, each centred by itself. The upper
        // runs from -320 to 320 and the lower from -240 to 240, so the lower tabs sit between the
        // upper ones.
        const int rowOf = tab < 5 ? 0 : 1, inRow = rowOf == 0 ? 5 : kAttackCount - 5;
        const float x = ((rowOf == 0 ? tab : tab - 5) - (inRow - 1) * 0.5f) * 160.0f;
        const float y = rowOf == 0 ? 72.0f : -72.0f;
        ui::Image* t = ui::CreateImage(tabBar->gameObject(), std::string("Attack") + std::to_string(tab + 1) + "Button",
                                       Rgba::Hex(0xFFFFFF, 0.1f), d * 0.5f);
        t->rect().Place({0.5f, 0.5f}, {x, y}, {d, d});
        ui::Image* pic = ui::CreateImage(t->gameObject(), "Icon", Rgba::White());
        // A small picture of its own that stays in memory, unlike the large weapon pictures,
        // because all nine tabs are in view together.
        pic->sprite = Shapes::SpriteOf(tab == static_cast<int>(Attack::Attack6) ? BeamPicture(face, 96) : OrbPicture(face, 96));
        pic->raycastTarget = false;
        pic->rect().Stretch(6);
        ui::Image* ring = ui::CreateImage(t->gameObject(), "Open", Theme::gold, (d + 14) * 0.5f);
        ring->ringWidth = 6;
        ring->raycastTarget = false;
        // The negative margin lets the ring stand 7 units outside the button on each side. That
        // makes it d + 14 across, which is why its corner radius above is half of that.
        ring->rect().Stretch(-7);
        ring->gameObject()->SetActive(tab == 0);
        rings.push_back(ring->gameObject());
        // ProjectsEnableDisable looks for this Button on its own object in Start; without it the
        // tab would not react to clicks.
        auto* tb = t->gameObject()->AddComponent<ui::Button>();
        tb->targetGraphic = Handle<ui::Graphic>(t);
        t->gameObject()->AddComponent<ProjectsEnableDisable>()->AttackNumber = static_cast<Attack>(tab);
    }
    canvas->AddComponent<TabHighlight>()->rings = rings;

    // The offer to unlock a weapon by a video, and the no-video notice.
    auto modal = [&](const char* name, const char* title, const char* body, Shapes::IconKind icon) {
        ui::Image* backdrop = ui::CreatePanel(canvas, name, Theme::backdrop);
        // Sideways a wider card with the badge at its left.
        const Vec2 cardSize = side ? Vec2{1300, 640} : Vec2{860, 820};
        // Sideways the badge is at the left, so the text moves 150 to the right and up into the
        // freed room: the title goes from -290 to -120 and the body from -400 to -230.
        const float textX = side ? 150 : 0, textTop = side ? -170 : 0;
        ui::Image* card = ui::CreateCard(backdrop->gameObject(), "Card", cardSize);
        card->rect().Place({0.5f, 0.5f}, {0, side ? -ui::kBannerRoom * 0.5f : 60}, cardSize);
        GameObject* c = card->gameObject();
        ui::Image* badge = ui::CreateImage(c, "Badge", Theme::gold, 100);
        badge->raycastTarget = false;
        badge->shadowSize = 16;
        if (side) badge->rect().Place({0, 1}, {80, -80}, {200, 200});
        else badge->rect().Place({0.5f, 1}, {0, -50}, {200, 200});
        ui::Image* i = ui::CreateImage(badge->gameObject(), "Icon", Rgba::White());
        i->sprite = Shapes::SpriteOf(Shapes::Icon(icon, 128));
        i->preserveAspect = true;
        i->raycastTarget = false;
        i->rect().Stretch(46);
        Label(c, "Title", title, 70, Theme::ink)->rect().Place({0.5f, 1}, {textX, -290 - textTop}, {780, 100});
        ui::Text* text = Label(c, "Body", body, 42, Theme::inkSoft);
        text->fontStyle = FontStyle::Normal;
        text->wrap = true;
        text->rect().Place({0.5f, 1}, {textX, -400 - textTop}, {700, 140});
        // The name is built from the panel's, and the offer's button is looked up by it further
        // down, so the two have to change together.
        ui::Button* close = ui::CreateIconButton(c, std::string("Close") + name + "Button",
                                                 Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Close, 96)),
                                                 ui::ButtonStyle::Secondary, 140);
        close->GetComponent<ui::Image>()->color = Theme::panelAlt;
        close->rect().Place({1, 1}, {30, 30}, {140, 140});
        // Holds a handle to the backdrop, so a click does nothing if the panel is already gone.
        // Closing hides the panel and keeps it for the next time.
        close->onClick.AddListener([h = backdrop->gameObject()->handle()] {
            if (GameObject* p = h.Get()) p->SetActive(false);
        });
        backdrop->gameObject()->SetActive(false);
        // Returns the card, so callers can add buttons to it. What gets switched on and off is the
        // backdrop around it, which is why they store parent().
        return c;
    };
    GameObject* offer = modal("RewardedVideoShowPanel", "NEW WEAPON!", "Watch a short video to unlock this weapon for good.",
                              Shapes::IconKind::Lock);
    ui::Button* watch = ui::CreateButton(offer, "ShowRewardedAdButton", "WATCH VIDEO", ui::ButtonStyle::Success);
    watch->rect().Place({0.5f, 0}, {side ? 150.0f : 0.0f, side ? 60.0f : 70.0f}, {620, 160});
    // The panel is left open here; CompleteMethod2 closes it when the reward arrives, so a player
    // who skips the video can try again.
    watch->onClick.AddListener(Call(manager, [](GamePlayManagers& m) {
        m.PlayClick();
        m.ShowRewardedAd();
    }));
    manager->RewardedVideoShowPanel = offer->parent();
    // The close button of this panel is named after what the panel does.
    if (GameObject* close = offer->FindChild("CloseRewardedVideoShowPanelButton")) close->name = "CloseRewardedPanelButton";
    GameObject* notice = modal("InternectConnectPanel", "NO VIDEO", "No video is ready right now. Please try again in a moment.",
                               Shapes::IconKind::Close);
    manager->InternectConnectPanel = notice->parent();

    // When the planet is gone: a card with the ways on, home among them (the
    // shade covers the top bar's). It covers the screen, so touches no longer fire.
    GameObject* r = kit::ResultPanel(canvas, {.name = "ResultPanel", .shade = Rgba::Hex(0x0B0A24, 0.45f)});
    // Sideways a wide card: the planet's line and star at the left, the buttons at the right.
    const float leftX = side ? -360 : 0, rightX = side ? 360 : 0, up = side ? 60 : 0;
    // The named fields have to stay in the order the struct declares them, as C++ requires for
    // this form of initialisation.
    ui::Image* card = kit::ResultCard(r, {.name = "ResultCard",
                                          .size = side ? Vec2{1500, 740} : Vec2{880, 1040},
                                          .offset = {0, side ? -ui::kBannerRoom * 0.5f : 40.0f},
                                          .band = Theme::primary,
                                          .bandHeight = side ? 180.0f : 230.0f,
                                          .title = "SMASHED!",
                                          .titleSize = 96,
                                          .titleColor = Rgba::White(),
                                          .titleAnchor = {0.5f, 0.5f},
                                          .titleBox = {840, 140},
                                          .titleShadow = true});
    GameObject* c = card->gameObject();
    ui::Label(c, "Planet", look.name + " is in pieces!", 58, Theme::inkSoft, {0.5f, 1}, {leftX, side ? -250.0f : -280.0f},
              {side ? 700.0f : 820.0f, 90});
    ui::Image* star = ui::CreateImage(c, "Star", Theme::gold);
    star->sprite = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Star, 192));
    star->raycastTarget = false;
    star->rect().Place({0.5f, 1}, {leftX, side ? -370.0f : -400.0f}, {180, 180});
    ui::Button* again = ui::CreateButton(c, "ResetPlannetButton", "SMASH AGAIN", ui::ButtonStyle::Success);
    // Together with the home button this makes a centred row 680 wide. Upright, home spans -340 to
    // -170 and this one -150 to 340, leaving a gap of 20. Changing one width means moving both.
    again->rect().Place({0.5f, 0}, {rightX + 95, 230 + up}, {490, 170});
    // One line that shrinks to fit beside the home button, rather than two.
    if (GameObject* t = again->gameObject()->FindChild("Text")) t->GetComponent<ui::Text>()->wrap = false;
    again->onClick.AddListener(Call(manager, [](GamePlayManagers& m) { m.ResetPlannetKosmar(); }));
    kit::HomeButton(c, {.anchor = {0.5f, 0},
                        .offset = {rightX - 255, 230 + up},
                        .size = 170,
                        .home = Call(manager, [](GamePlayManagers& m) { m.HomeKosmar(); })});
    ui::Button* next = ui::CreateButton(c, "NextPlanetButton", "NEW PLANET", ui::ButtonStyle::Primary);
    next->rect().Place({0.5f, 0}, {rightX, 60 + up}, {600, 150});
    next->onClick.AddListener(Call(fire, [](MagicFireProjectileKosmar& f) { f.GoToCharSelection(); }));
    // Stays hidden until CollapseBlast shows it, by default 1.8 seconds after the explosion
    // starts.
    r->SetActive(false);
    // The blast is built in BuildWorld, before this panel exists, so its result can only be filled
    // in here. Without it the collapse would end with no card and no way on from it.
    if (GameObject* ex = fire->BigExplosion.Get())
        if (auto* blast = ex->GetComponent<CollapseBlast>()) blast->result = r;
}

}  // namespace sandsmash
