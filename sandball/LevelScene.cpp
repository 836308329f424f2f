/*
 * Builds the sand-ball level scene from a LevelDef and holds the small components that run beside
 * it. SandBallLevelSceneFrom returns a builder that loads the JSON file and passes it to
 * BuildLevel, or on a failed load leaves a scene that goes back to the mode selection. BuildLevel
 * creates world, UI and managers in one pass and wires them with handles, so a part must exist
 * before a later one can point at it. Per frame, LevelCamera fits the view below the top controls,
 * while LevelWatcher and RestartHint read the cup, the cutter and the balls. Prebuilds keeps the
 * obstacle sets and registers them as engine templates that BuildObstacleSet fills.
 */
#include "sandball/LevelScene.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/FileRead.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Limits.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Primitives.h"
#include "engine/render/Screen.h"
#include "engine/render/Shapes.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/UiBuilder.h"
#include "gamekit/Panels.h"
#include "gamekit/TimedHint.h"
#include "sandball/Balls.h"
#include "sandball/Cutter.h"
#include "sandball/GameManager.h"
#include "sandball/LevelTheme.h"
#include "sandball/MeshGenerator.h"
#include "sandball/RegionGenerator.h"
#include "sandball/SandBallAssets.h"
#include "sandball/Shop.h"
#include "shell/GameCatalogue.h"
#include "shell/SceneLoader.h"
#include "shell/SceneName.h"

namespace sandsmash {

using ui::Theme;

namespace {

constexpr float kBallZ = 0.1f;       // balls sit a little inside the sand's depth
// Used twice, and the two must agree: AddEnvironment makes the side walls this wide, and
// BuildLevel adds two of them to the width the camera has to show.
constexpr float kWallThickness = 0.7f;
constexpr const char* kHolderTemplate = "SandBallSkinEntry";

// The shared materials a level theme recolours, made once per scene.
struct Looks {
    // Renderers hold these same Material objects rather than copies, so one colour change on a
    // material shows on each object that wears it. BuildLevel hands sand, sandWall, wall and bg to
    // the LevelTheme for that reason.
    std::shared_ptr<Material> sand, sandWall, wall, bg, cup, cupInner, fill, lid, spinner, hub;
    std::shared_ptr<Mesh> cube, fillQuad;
};

Looks MakeLooks() {
    Looks l;
    l.sand = Material::Create(Rgba::Hex(0xF4C27A));
    l.sand->name = "Sand";
    l.sand->mainTexture = SandBallAssets::SandTexture();
    l.sand->specular = 0.05f;
    l.sandWall = Material::Create(Rgba::Hex(0xF4C27A));
    l.sandWall->name = "SandWall";
    l.sandWall->specular = 0.05f;
    l.wall = Material::Create(Rgba::Hex(0x6C5CE7));
    l.wall->name = "Wall";
    l.wall->specular = 0.3f;
    l.bg = Material::Create(Rgba::Hex(0x8E7CF8), Material::Shading::Unlit);
    l.bg->name = "Background";
    l.bg->mainTexture = Shapes::VerticalGradient(Rgba::White(), Rgba::Hex(0xB9B2D6));
    l.cup = Material::Create(Rgba::Hex(0xFFFFFF));
    l.cup->specular = 0.5f;
    l.cupInner = Material::Create(Rgba::Hex(0xE3DFF5));
    l.fill = Material::Create(Theme::success.WithAlpha(0.45f), Material::Shading::Unlit);
    l.fill->blend = Material::Blend::Transparent;
    l.lid = Material::Create(Theme::primary);
    l.lid->specular = 0.5f;
    l.spinner = Material::Create(Theme::accent);
    l.spinner->specular = 0.6f;
    l.hub = Material::Create(Theme::ink);
    l.cube = Primitives::Cube(1);
    // A unit quad standing on its bottom edge, so a y scale fills it from below.
    l.fillQuad = std::make_shared<Mesh>();
    l.fillQuad->SetVertices({{-0.5f, 0, 0}, {0.5f, 0, 0}, {0.5f, 1, 0}, {-0.5f, 1, 0}});
    // With this winding the cross product of the edges points to -z, the side the camera looks
    // from (BuildLevel puts it at z = -10). Swapping two indices would turn the normals away from
    // it.
    l.fillQuad->SetTriangles({0, 2, 1, 0, 3, 2});
    l.fillQuad->RecalculateNormals();
    l.fillQuad->RecalculateBounds();
    return l;
}

GameObject* MeshObject(const char* name, GameObject* parent, std::shared_ptr<Mesh> mesh,
                       std::shared_ptr<Material> material, Vec3 pos, Vec3 scale) {
    GameObject* go = GameObject::Create(name, parent);
    go->transform.localPosition = pos;
    go->transform.localScale = scale;
    go->AddComponent<MeshFilter>()->mesh = std::move(mesh);
    go->AddComponent<MeshRenderer>()->material = std::move(material);
    return go;
}

// A block that balls bounce off: a cube of the given size with a box collider.
GameObject* Block(const char* name, GameObject* parent, const Looks& looks, std::shared_ptr<Material> m, Vec2 pos,
                  Vec2 size, float angle, float depth = 0.7f) {
    // The size lives in the object's scale and the collider's own size is left alone, so picture
    // and collision shape are set by the same numbers. A child of a block would inherit that
    // scale, which is why AddObstacle hangs its parts under an unscaled holder instead.
    GameObject* go = MeshObject(name, parent, looks.cube, std::move(m), {pos.x, pos.y, 0.25f}, {size.x, size.y, depth});
    go->transform.localRotation = Quat::Euler(0, 0, angle);
    auto* box = go->AddComponent<BoxCollider2D>();
    box->friction = 0.3f;
    return go;
}

// Draws a round picture that blends from inner to outer colour, with a soft rim. The size must be
// above 1, since c, half of size - 1, is a divisor.
std::shared_ptr<Sprite> Disc(Rgba inner, Rgba outer, int size = 256) {
    auto img = std::make_shared<Image>(size, size);
    const float c = (size - 1) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) / c;
            // (1 - d) * c is the distance to the rim in pixels, so opacity rises from 0 at the rim
            // to full 2 pixels inside it; 1 pixel inside gives 0.5. In the corners d is above 1
            // and the clamp keeps alpha at 0.
            float a = std::clamp((1 - d) * c * 0.5f, 0.0f, 1.0f);
            // Blending by d squared keeps the middle close to the inner colour: halfway out only a
            // quarter of the outer colour is mixed in.
            Rgba col = Rgba::Lerp(inner, outer, std::clamp(d * d, 0.0f, 1.0f));
            col.a *= a;
            img->SetPixel(x, y, col);
        }
    img->Apply();
    return Shapes::SpriteOf(img);
}

// ---------------------------------------------------------------- world parts

void AddStamp(GameObject* parent, const StampDef& s, int index) {
    // The index serves only to name the object. The position is taken as relative to the parent,
    // so a caller with world positions has to convert them first, as AddRegion does.
    GameObject* go = GameObject::Create("Stamp" + std::to_string(index), parent);
    go->transform.localPosition = {s.position.x, s.position.y, 0};
    go->transform.localRotation = Quat::Euler(0, 0, s.angle);
    auto* stamp = go->AddComponent<Stamp>();
    stamp->cutterType = s.type;
    stamp->radius = s.radius;
    stamp->size = s.size;
}

struct BallContext {
    // Borrowed from the caller and read only while AddBall runs. AddBall copies the colours it
    // picks, so the balls do not depend on the map afterwards. Null means there are no named sets,
    // as for the balls of an obstacle set.
    const std::map<std::string, std::vector<Rgba>>* colorSets = nullptr;
    Rgba inactive = Rgba::Hex(0xB8B4C8);
};

std::vector<Rgba> DefaultBallColors() {
    return {Rgba::Hex(0xFF5C70), Rgba::Hex(0xFFC542), Rgba::Hex(0x2ECC8F), Rgba::Hex(0x4FC3F7),
            Rgba::Hex(0x6C5CE7), Rgba::Hex(0xFF7A45)};
}

// Builds one ball: a round body with its own material in the inactive colour, plus the colours it
// may take once active. It is tagged "Ball", and its position is relative to the parent.
GameObject* AddBall(GameObject* parent, const BallDef& d, const BallContext& ctx, int index) {
    GameObject* go = GameObject::Create("Ball" + std::to_string(index), parent);
    go->tag = "Ball";
    go->transform.localPosition = {d.position.x, d.position.y, kBallZ};
    auto* rb = go->AddComponent<Rigidbody2D>();
    rb->angularDrag = 0.4f;
    auto* circle = go->AddComponent<CircleCollider2D>();
    circle->radius = 0.5f;
    circle->friction = 0.25f;
    circle->bounciness = 0.15f;
    circle->density = 2;
    go->AddComponent<MeshFilter>()->mesh = SandBallAssets::DefaultBallMesh();
    // One material per ball, not a shared one from Looks, so a ball can change colour without
    // recolouring the others.
    auto mat = Material::Create(ctx.inactive);
    mat->specular = 0.7f;
    go->AddComponent<MeshRenderer>()->material = mat;
    auto* ball = go->AddComponent<Ball>();
    ball->isPreactive = d.preactive;
    ball->inactiveColor = ctx.inactive;
    const std::vector<Rgba>* colors = nullptr;
    if (ctx.colorSets) {
        auto it = ctx.colorSets->find(d.colors);
        // An unknown name falls back to the first set in the map's sorted order: with sets "blue"
        // and "red", a ball asking for "green" gets "blue". If the map is empty or null, colors
        // stays null and DefaultBallColors supplies the palette.
        if (it == ctx.colorSets->end() && !ctx.colorSets->empty()) it = ctx.colorSets->begin();
        if (it != ctx.colorSets->end()) colors = &it->second;
    }
    ball->activeColors.colors = colors ? *colors : DefaultBallColors();
    return go;
}

// A sink is a trigger circle with a Destroyer, and two sprites on child objects. Scaling the
// children rather than the sink itself leaves the trigger radius exactly as the level data gives
// it.
GameObject* AddSink(GameObject* parent, const SinkDef& s, int index) {
    GameObject* go = GameObject::Create("Sink" + std::to_string(index), parent);
    go->transform.localPosition = {s.position.x, s.position.y, 0.2f};
    auto* trigger = go->AddComponent<CircleCollider2D>();
    trigger->radius = s.radius;
    trigger->isTrigger = true;
    go->AddComponent<Destroyer>();
    GameObject* hole = GameObject::Create("Hole", go);
    auto* sr = hole->AddComponent<SpriteRenderer>();
    sr->sprite = Disc(Rgba::Hex(0x0B0718), Rgba::Hex(0x3A2F8F));
    sr->sortingOrder = 1;
    // Ties the picture to the trigger: a radius of 0.6 gives 0.6 * 2.3 / 2.56, about 0.54, and the
    // swirl is drawn at nine tenths of that.
    const float k = s.radius * 2.3f / 2.56f;
    hole->transform.localScale = {k, k, 1};
    GameObject* swirl = GameObject::Create("Swirl", go);
    swirl->transform.localPosition = {0, 0, -0.01f};
    auto* ring = swirl->AddComponent<SpriteRenderer>();
    ring->sprite = Shapes::SpriteOf(Shapes::Star(256, 6, 0.25f, Rgba::Hex(0x9F8CFF, 0.35f)));
    ring->sortingOrder = 2;
    swirl->transform.localScale = {k * 0.9f, k * 0.9f, 1};
    // Spin works in degrees per second, so the swirl makes a full turn in 3 seconds.
    swirl->AddComponent<Spin>()->speed = -120;
    return go;
}

// A still box is returned as a single Block. Any other case gets an unscaled holder with one bar,
// or two at right angles for a cross, so one rotation on the holder turns the whole shape.
GameObject* AddObstacle(GameObject* parent, const ObstacleDef& o, const Looks& looks, int index) {
    const bool turning = o.rotate != 0;
    const std::string name = (turning ? "Spinner" : "Obstacle") + std::to_string(index);
    if (!turning && o.shape == ObstacleDef::Shape::Box)
        return Block(name.c_str(), parent, looks, looks.wall, o.position, o.size, o.angle);
    GameObject* go = GameObject::Create(name, parent);
    go->transform.localPosition = {o.position.x, o.position.y, 0};
    go->transform.localRotation = Quat::Euler(0, 0, o.angle);
    if (turning) {
        // Kinematic, so gravity and the balls' weight do not push the spinner; its motion comes
        // from the Rotating component.
        go->AddComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
        go->AddComponent<Rotating>()->speed = o.rotate;
    }
    auto m = turning ? looks.spinner : looks.wall;
    Block("Bar", go, looks, m, {}, o.size, 0);
    if (o.shape == ObstacleDef::Shape::Cross) Block("Bar2", go, looks, m, {}, o.size, 90);
    if (turning) {
        // The hub is sized from the bar's thickness: the default 0.3 gives 0.39 across.
        GameObject* hub = MeshObject("Hub", go, Primitives::Cylinder(0.5f, 1, 20), looks.hub, {0, 0, -0.2f},
                                     {o.size.y * 1.3f, 0.2f, o.size.y * 1.3f});
        // Turned a quarter about x so the round face looks at the camera; the scale's y, 0.2, then
        // becomes its depth.
        hub->transform.localRotation = Quat::Euler(90, 0, 0);
    }
    return go;
}

// What an obstacle set lays out inside a region: the engine template behind "Prebuilds/<name>".
void BuildObstacleSet(GameObject& root, const ObstacleSetDef& set) {
    Looks looks = MakeLooks();
    // Obstacles take the level's themed wall colour when there is one.
    if (auto* theme = Engine::Current()->FindObjectOfType<LevelTheme>())
        if (theme->wall) looks.wall = theme->wall;
    for (size_t i = 0; i < set.stamps.size(); ++i) AddStamp(&root, set.stamps[i], static_cast<int>(i));
    BallContext ctx;
    for (size_t i = 0; i < set.balls.size(); ++i) AddBall(&root, set.balls[i], ctx, static_cast<int>(i));
    for (size_t i = 0; i < set.sinks.size(); ++i) AddSink(&root, set.sinks[i], static_cast<int>(i));
    for (size_t i = 0; i < set.obstacles.size(); ++i) AddObstacle(&root, set.obstacles[i], looks, static_cast<int>(i));
}

// Sets up a region's components and settings but no geometry: the mesh filters and the polygon
// collider are left unfilled here. The sand surface and its side walls are separate renderers, so
// they can wear different materials.
GameObject* AddRegion(const RegionDef& r, const Looks& looks, int index) {
    GameObject* go = GameObject::Create("Region" + std::to_string(index));
    go->transform.localPosition = {r.position.x, r.position.y, 0};
    go->AddComponent<MeshFilter>();
    go->AddComponent<MeshRenderer>()->material = looks.sand;
    auto* collider = go->AddComponent<PolygonCollider2D>();
    collider->friction = 0.35f;
    GameObject* walls = GameObject::Create("Walls", go);
    auto* wallFilter = walls->AddComponent<MeshFilter>();
    walls->AddComponent<MeshRenderer>()->material = looks.sandWall;
    auto* mesh = go->AddComponent<MeshGenerator>();
    mesh->walls = Handle<MeshFilter>(wallFilter);
    // The collider sits on the region object, while the drawn walls are on the child.
    // MeshGenerator is given a handle to each.
    mesh->wallCollider = Handle<PolygonCollider2D>(collider);
    auto* region = go->AddComponent<RegionGenerator>();
    region->width = r.width;
    region->height = r.height;
    region->scale = r.scale;
    region->randomObstacle = r.randomObstacle;
    // A level file places stamps in world units; under the region they sit relative to it.
    for (size_t i = 0; i < r.stamps.size(); ++i) {
        StampDef local = r.stamps[i];
        // Subtracting is enough because the region is neither turned nor scaled: a stamp at (1,
        // -6) in a region at (0, -5) becomes (1, -1). The copy leaves the level data untouched.
        local.position = local.position - r.position;
        AddStamp(go, local, static_cast<int>(i));
    }
    return go;
}

// The cup: a white tub with a trigger inside, its fill, label, lid and
// confetti. The walls that collide are separate from the tub that is drawn,
// so the tub can bounce without moving them.
Finish* AddCup(Vec2 at, const Looks& looks, float waitTimer) {
    // Outer width, outer height and wall thickness. The colliders, the drawn tub, the trigger, the
    // fill and the lid are all worked out from these three, around the cup's centre: the floor's
    // top is at -0.75 + 0.16 = -0.59 and the rim at 0.75.
    const float w = 2.4f, h = 1.5f, t = 0.16f;
    GameObject* cup = GameObject::Create("Cup");
    cup->transform.localPosition = {at.x, at.y, 0};
    GameObject* walls = GameObject::Create("Walls", cup);
    auto wall = [&](const char* name, Vec2 pos, Vec2 size) {
        GameObject* go = GameObject::Create(name, walls);
        go->transform.localPosition = {pos.x, pos.y, 0};
        auto* box = go->AddComponent<BoxCollider2D>();
        box->size = size;
        box->friction = 0.3f;
    };
    wall("Bottom", {0, -h / 2 + t / 2}, {w, t});
    wall("Left", {-w / 2 + t / 2, 0}, {t, h});
    wall("Right", {w / 2 - t / 2, 0}, {t, h});

    GameObject* box = GameObject::Create("Box", cup);
    MeshObject("Bottom", box, looks.cube, looks.cup, {0, -h / 2 + t / 2, 0.25f}, {w, t, 1.0f});
    MeshObject("Left", box, looks.cube, looks.cup, {-w / 2 + t / 2, 0, 0.25f}, {t, h, 1.0f});
    MeshObject("Right", box, looks.cube, looks.cup, {w / 2 - t / 2, 0, 0.25f}, {t, h, 1.0f});
    MeshObject("Inside", box, looks.cube, looks.cupInner, {0, 0, 0.72f}, {w, h, 0.1f});
    // Starts with a y scale of 0, so the cup looks empty; the cup's animator raises it. At z 0.65
    // it stands just in front of the Inside panel, whose near face is at 0.67.
    MeshObject("Fill", box, looks.fillQuad, looks.fill, {0, -h / 2 + t, 0.65f}, {w - 2 * t, 0, 1});
    GameObject* lid = MeshObject("Lid", box, looks.cube, looks.lid, {0, h / 2 + 0.09f, 0.25f}, {w + 0.24f, 0.2f, 1.1f});
    // Hidden until the Closed state switches it on. It already stands in its resting place, at the
    // end of that state's move.
    lid->SetActive(false);
    GameObject* label = GameObject::Create("Label", box);
    label->transform.localPosition = {0, -0.05f, -0.3f};
    auto* text = label->AddComponent<TextMesh>();
    text->characterSize = 0.7f;
    text->fontSize = 96;
    text->color = Theme::ink;
    text->sortingOrder = 5;

    auto trig = cup->AddComponent<BoxCollider2D>();
    trig->isTrigger = true;
    trig->size = {w - 2 * t, h - t};
    // Covers the inside only: 1.34 high and shifted up by 0.08, it reaches from the floor's top at
    // -0.59 to the rim at 0.75, so a ball touching the outside of the tub does not count as in it.
    trig->offset = {0, t / 2};

    // The lid's controller: a bounce for every ball, the lid dropping on at the win.
    auto lidCtl = std::make_shared<AnimatorController>();
    lidCtl->Trigger("Ball In").Trigger("Closed");
    lidCtl->AddState("Idle");
    // The last number of a track is its delay: the squash takes 0.07 s, then the spring back
    // starts and ends at 0.27 s.
    lidCtl->AddState("Bump")
        .Scale("", {1, 1, 1}, {1.06f, 0.94f, 1}, 0.07f, Ease::OutQuad)
        .Scale("", {1.06f, 0.94f, 1}, {1, 1, 1}, 0.2f, Ease::OutBack, 0.07f);
    // The lid falls for 0.45 s. The tub's squash starts at 0.4 s, just before the fall ends, and
    // the spring back finishes at 0.73 s.
    lidCtl->AddState("Closed")
        .SetActive("Lid", true)
        .Move("Lid", {0, h / 2 + 2.2f, 0.25f}, {0, h / 2 + 0.09f, 0.25f}, 0.45f, Ease::OutBounce)
        .Scale("", {1, 1, 1}, {1.08f, 0.92f, 1}, 0.08f, Ease::OutQuad, 0.4f)
        .Scale("", {1.08f, 0.92f, 1}, {1, 1, 1}, 0.25f, Ease::OutBack, 0.48f);
    lidCtl->AddTransition("Idle", "Bump").When("Ball In");
    // Lets a ball that arrives during a bounce start it again, instead of waiting for the first to
    // finish.
    lidCtl->AddTransition("Bump", "Bump").When("Ball In");
    lidCtl->AddTransition("Bump", "Idle").AfterFinish();
    lidCtl->AddTransition("Idle", "Closed").When("Closed");
    // The win can come in the middle of a bounce, so Closed must be reachable from Bump as well as
    // Idle. No transition leads out of Closed, so the lid stays on.
    lidCtl->AddTransition("Bump", "Closed").When("Closed");
    auto* lidAnim = box->AddComponent<Animator>();
    lidAnim->controller = lidCtl;

    auto cupCtl = std::make_shared<AnimatorController>();
    cupCtl->Float("CompleteLevel", 0);
    cupCtl->AddState("Filling", true)
        .DrivenBy("CompleteLevel", TweenProperty::Scale, "Box/Fill", {w - 2 * t, 0, 1, 0}, {w - 2 * t, h - 1.5f * t, 1, 0});
    auto* anim = cup->AddComponent<Animator>();
    anim->controller = cupCtl;

    GameObject* fx = GameObject::Create("Confetti", cup);
    fx->transform.localPosition = {0, h / 2, -0.4f};
    auto* confetti = fx->AddComponent<ParticleSystem>();
    confetti->ApplyPreset(ParticleSystem::Preset::Confetti);
    confetti->burstCount = 120;

    auto* finish = cup->AddComponent<Finish>();
    finish->waitTimer = waitTimer;
    finish->boxAnim = Handle<Animator>(lidAnim);
    finish->textMesh = Handle<TextMesh>(text);
    finish->confetti = Handle<ParticleSystem>(confetti);
    return finish;
}

// Side walls down to the cup and a funnel into it; LevelManager stretches the
// walls to the level's height (one segment per region, and one more).
GameObject* AddEnvironment(const LevelDef& def, const Looks& looks, float inner) {
    const float top = def.Top() + 6;
    const float bottom = def.cup.y - 14;
    const int segments = static_cast<int>(def.regions.size()) + 1;
    // The walls are built one segment long, hanging from the top. With two regions, Top() at 10
    // and the cup at -12, the span is 16 to -26, cut into three segments of 14, so they start out
    // from 16 down to 2.
    const float seg = (top - bottom) / segments;
    GameObject* env = GameObject::Create("Environment");
    env->transform.localPosition = {0, top, 0};
    for (int side = -1; side <= 1; side += 2) {
        GameObject* wall = Block(side < 0 ? "LeftWall" : "RightWall", env, looks, looks.wall,
                                 {side * (inner + kWallThickness / 2), -seg / 2}, {kWallThickness, seg}, 0, 1.4f);
        wall->transform.localPosition.z = 0.35f;
    }
    // The funnel: from the walls just under the sand to the cup's rim.
    const float mouthTop = def.cup.y + 0.75f;
    // The funnel slopes down only if the cup is well below the lowest region: with Bottom() at -5
    // and the cup at -9 it runs from -5.15 to -8.23, just above the rim at -8.25. Its lower ends
    // stand 0.05 outside the cup's outer faces, so balls are led over the rim.
    const float startY = def.Bottom() - 0.15f;
    GameObject* funnel = GameObject::Create("Funnel");
    for (int side = -1; side <= 1; side += 2) {
        Vec2 a{side * (inner + 0.05f), startY};
        Vec2 b{def.cup.x + side * 1.25f, mouthTop + 0.02f};
        Vec2 mid = (a + b) * 0.5f;
        Vec2 d = b - a;
        float angle = std::atan2(d.y, d.x) * 180.0f / 3.14159265f;
        // A block is placed by its centre, hence the midpoint, the length and the angle of the
        // line from a to b. The extra 0.1 lets each end overlap what it meets.
        Block(side < 0 ? "FunnelLeft" : "FunnelRight", funnel, looks, looks.wall, mid, {d.Length() + 0.1f, 0.2f},
              angle, 1.2f);
    }
    return env;
}

// ---------------------------------------------------------------- UI

void ClickSound(ui::Button* b) {
    b->onClick.AddListener([] {
        if (SoundManager* s = SoundManager::Instance())
            if (AudioSource* src = s->sfxSource.Get(); src && src->isActiveAndEnabled()) {
                src->volume = 0.6f;
                src->PlayOneShot(AudioClip::Synth(AudioClip::Kind::Click));
            }
    });
}

ui::Button* IconButton(GameObject* parent, const char* name, Shapes::IconKind icon, ui::ButtonStyle style, Vec2 anchor,
                       Vec2 offset, float size = 140) {
    ui::Button* b = ui::CreateIconButton(parent, name, Shapes::SpriteOf(Shapes::Icon(icon, 128)), style, size);
    b->rect().Place(anchor, offset, {size, size});
    ClickSound(b);
    return b;
}

// A rounded pill with an icon disc on its left and a bold label.
ui::Text* Pill(GameObject* parent, const char* name, Vec2 anchor, Vec2 offset, Vec2 size, std::shared_ptr<Sprite> icon,
               Rgba iconColor) {
    ui::Image* pill = ui::CreateImage(parent, name, Rgba::White().WithAlpha(0.94f), size.y / 2);
    pill->shadowSize = 14;
    pill->shadowOffset = {0, -6};
    // Lets touches pass through the pill, so it does not block digging or a control below it.
    pill->raycastTarget = false;
    pill->rect().Place(anchor, offset, size);
    float textLeft = 30;
    if (icon) {
        ui::Image* disc = ui::CreateImage(pill->gameObject(), "Icon", iconColor);
        disc->sprite = std::move(icon);
        disc->raycastTarget = false;
        disc->rect().Place({0, 0.5f}, {12, 0}, {size.y - 24, size.y - 24});
        // With an icon the text begins one pill height in: a 290 by 110 pill has a disc from 12 to
        // 98, then text from 110, 160 wide. Without one the text begins at 30.
        textLeft = size.y;
    }
    ui::Text* t = ui::Label(pill->gameObject(), "Text", "", 52, Theme::ink, {0, 0.5f},
                            {textLeft, 0}, {size.x - textLeft - 20, size.y});
    // Returns the text, not the pill, so a caller that moves or stretches the result changes only
    // the label inside.
    return t;
}

GameObject* Canvas(const char* name, int order) { return ui::CreateCanvas(name, order); }

// The paths name objects that BuildResultPanels makes, so renaming a card there breaks the
// animation here. Neither Won nor Lost has a way out: once a result is shown it stays until the
// scene goes.
std::shared_ptr<AnimatorController> PopupController() {
    auto ctl = std::make_shared<AnimatorController>();
    ctl->Bool("Win").Bool("Lose");
    ctl->AddState("Hidden").SetActive("Backdrop", false).SetActive("WinCard", false).SetActive("LostCard", false);
    ctl->AddState("Won")
        .SetActive("Backdrop", true)
        .SetActive("WinCard", true)
        .Fade("Backdrop", 0, 1, 0.3f)
        .Scale("WinCard", {0.5f, 0.5f, 1}, {1, 1, 1}, 0.45f, Ease::OutBack)
        .Scale("WinCard/Coins", {0.6f, 0.6f, 1}, {1, 1, 1}, 0.5f, Ease::OutElastic, 0.35f);
    ctl->AddState("Lost")
        .SetActive("Backdrop", true)
        .SetActive("LostCard", true)
        .Fade("Backdrop", 0, 1, 0.3f)
        .Scale("LostCard", {0.5f, 0.5f, 1}, {1, 1, 1}, 0.45f, Ease::OutBack);
    ctl->AddTransition("Hidden", "Won").When("Win");
    ctl->AddTransition("Hidden", "Lost").When("Lose");
    return ctl;
}

// Sideways (a short canvas) the cards are wide: what was won or lost at the
// left, the buttons at the right.
ui::Image* ResultCard(GameObject* panel, const char* name, Rgba band, const char* title) {
    const bool side = ui::Canvas::SidewaysPhone();
    return kit::ResultCard(panel, {.name = name,
                                   .size = side ? Vec2{1500, 740} : Vec2{880, 1100},
                                   .offset = {0, side ? -ui::kBannerRoom * 0.5f : 0.0f},
                                   .band = band,
                                   .bandHeight = side ? 180.0f : 230.0f,
                                   .title = title,
                                   .titleSize = 96,
                                   .titleColor = Rgba::White(),
                                   .titleAnchor = {0.5f, 0.5f},
                                   .titleBox = {840, 140},
                                   .titleShadow = true});
}

ui::Button* CardButton(GameObject* parent, const char* name, const std::string& label, ui::ButtonStyle style,
                       Vec2 offset, Vec2 size, std::shared_ptr<Sprite> icon = nullptr) {
    ui::Button* b = ui::CreateButton(parent, name, label, style);
    b->rect().Place({0.5f, 0}, offset, size);
    if (icon) {
        ui::Image* i = ui::CreateImage(b->gameObject(), "Icon", Rgba::White());
        i->sprite = std::move(icon);
        i->raycastTarget = false;
        i->rect().Place({0, 0.5f}, {36, 0}, {size.y * 0.5f, size.y * 0.5f});
    }
    ClickSound(b);
    return b;
}

void BuildResultPanels(UIManager* uim) {
    GameObject* canvas = Canvas("ResultCanvas", 20);
    GameObject* panel = kit::ResultPanel(
        canvas, {.name = "ResultPanel", .shade = Theme::backdrop, .shadeName = "Backdrop"});
    GameObject* backdrop = panel->FindChild("Backdrop");
    // Gives the backdrop one opacity for the Fade tracks of PopupController.
    backdrop->AddComponent<ui::CanvasGroup>();

    const bool side = ui::Canvas::SidewaysPhone();
    // Upright, both columns share the centre. Sideways, text and picture go 360 to the left and
    // the buttons 360 to the right, raised by 60.
    const float leftX = side ? -360 : 0, rightX = side ? 360 : 0, up = side ? 60 : 0;
    ui::Image* win = ResultCard(panel, "WinCard", Theme::success, "AWESOME!");
    GameObject* w = win->gameObject();
    ui::Text* done = ui::Label(w, "LevelCompleted", "Level 1 completed!", 58, Theme::inkSoft,
                               {0.5f, 1}, {leftX, side ? -250.0f : -300.0f}, {side ? 700.0f : 800.0f, 90});
    GameObject* coins = ui::CreateUiObject(w, "Coins");
    coins->GetComponent<ui::RectTransform>()->Place({0.5f, 1}, {leftX, side ? -370.0f : -420.0f}, {600, 170});
    ui::Image* coin = ui::CreateImage(coins, "Coin", Theme::gold);
    coin->sprite = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Coin, 128, Theme::gold));
    coin->raycastTarget = false;
    coin->rect().Place({0.5f, 0.5f}, {-150, 0}, {150, 150});
    ui::Text* points = ui::Label(coins, "CollectedPoints", "+0", 120, Theme::ink, {0.5f, 0.5f},
                                 {70, 0}, {340, 160});
    points->alignment = ui::TextAnchor::MiddleLeft;
    // Home beside the card's main button: the way out without another level.
    auto homeButton = [uim, rightX, up](GameObject* card) {
        ui::Button* b =
            kit::HomeButton(card, {.anchor = {0.5f, 0}, .offset = {rightX - 255, 230 + up}, .size = 170});
        ClickSound(b);
        b->onClick.AddListener(ui::Call(uim, [](UIManager& u) { u.Home(); }));
    };
    ui::Button* next = CardButton(w, "NextButton", "NEXT", ui::ButtonStyle::Success, {rightX + 95, 230 + up}, {490, 170});
    homeButton(w);
    next->onClick.AddListener(ui::Call(uim, [](UIManager& u) { u.Next(); }));
    ui::Button* five = CardButton(w, "GetRewardButton", "  5x COINS", ui::ButtonStyle::Gold, {rightX, 60 + up}, {600, 150},
                                  Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Play, 96)));
    five->onClick.AddListener(ui::Call(uim, [](UIManager& u) { u.WatchForFiveTimes(); }));
    win->gameObject()->SetActive(false);

    ui::Image* lost = ResultCard(panel, "LostCard", Theme::danger, "SO CLOSE!");
    GameObject* l = lost->gameObject();
    ui::Label(l, "Reason", "Not enough balls\nreached the cup", 54, Theme::inkSoft, {0.5f, 1},
              {leftX, side ? -220.0f : -290.0f}, {side ? 700.0f : 800.0f, 140});
    // Drawn as the win card's coin is: one colour with its features cut out.
    ui::Image* sad = ui::CreateImage(l, "Face", Theme::danger);
    sad->sprite = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Sad, 192));
    sad->raycastTarget = false;
    sad->rect().Place({0.5f, 1}, {leftX, side ? -390.0f : -470.0f}, {190, 190});
    ui::Button* retry =
        CardButton(l, "ReloadButton", "TRY AGAIN", ui::ButtonStyle::Primary, {rightX + 95, 230 + up}, {490, 170});
    homeButton(l);
    retry->onClick.AddListener(ui::Call(uim, [](UIManager&) {
        if (GameManager* gm = GameManager::Instance()) gm->Reload();
    }));
    ui::Button* coinsForVideo = CardButton(l, "GetReward2Button", "  +100 COINS", ui::ButtonStyle::Gold, {rightX, 60 + up},
                                           {600, 150}, Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Play, 96)));
    coinsForVideo->onClick.AddListener(ui::Call(uim, [](UIManager& u) { u.WatchForCoins(); }));
    lost->gameObject()->SetActive(false);
    // Cards and backdrop start switched off so nothing shows before the animator first runs. The
    // panel itself stays on, because it carries that animator.
    backdrop->SetActive(false);

    auto* anim = panel->AddComponent<Animator>();
    anim->controller = PopupController();
    uim->gameOverAnim = Handle<Animator>(anim);
    uim->collectedPointsText = Handle<ui::Text>(points);
    uim->levelCompletdText = Handle<ui::Text>(done);
}

// One shop entry: the template the shop copies per skin.
void BuildHolderTemplate(GameObject& root) {
    root.layer = LayerMask::kUI;
    auto* rt = root.AddComponent<ui::RectTransform>();
    // ShopGrid places entries with this same size; keep the two in step.
    rt->Size(260, 300);
    ui::Image* card = root.AddComponent<ui::Image>();
    card->color = Theme::panelAlt;
    card->cornerRadius = 34;
    auto* button = root.AddComponent<ui::Button>();
    button->targetGraphic = Handle<ui::Graphic>(card);
    ui::Image* sel = ui::CreateImage(&root, "Selected", Theme::primary, 38);
    sel->ringWidth = 10;
    sel->raycastTarget = false;
    // The negative margin lets the ring stand 8 outside the card, so it frames the entry instead
    // of covering its edge.
    sel->rect().Stretch(-8);
    ui::Image* check = ui::CreateImage(sel->gameObject(), "Check", Theme::primary, 30);
    check->sprite = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Check, 96));
    check->raycastTarget = false;
    check->rect().Place({1, 1}, {14, 14}, {70, 70});
    ui::Image* icon = ui::CreateImage(&root, "Icon", Rgba::White());
    icon->raycastTarget = false;
    icon->rect().Place({0.5f, 1}, {0, -30}, {170, 170});
    GameObject* unlocked = ui::CreateUiObject(&root, "Unlocked");
    ui::Label(unlocked, "Owned", "OWNED", 36, Theme::success, {0.5f, 0}, {0, 24}, {240, 60});
    GameObject* locked = ui::CreateUiObject(&root, "Locked");
    ui::Image* shade = ui::CreateImage(locked, "Shade", Rgba::Hex(0x2D2A4A, 0.35f), 34);
    shade->raycastTarget = false;
    shade->rect().Stretch();
    ui::Image* lock = ui::CreateImage(locked, "Lock", Rgba::White());
    lock->sprite = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Lock, 96));
    lock->raycastTarget = false;
    lock->rect().Place({0.5f, 0.5f}, {0, 40}, {90, 90});
    ui::Image* tag = ui::CreateImage(locked, "PriceTag", Theme::gold, 26);
    tag->raycastTarget = false;
    tag->rect().Place({0.5f, 0}, {0, 18}, {200, 64});
    ui::Text* price = ui::Label(tag->gameObject(), "Price", "500", 40, Theme::ink, {0.5f, 0.5f},
                                {0, 0}, {200, 64});
    auto* holder = root.AddComponent<BallHolder>();
    holder->unlocked = unlocked->handle();
    holder->locked = locked->handle();
    holder->selected = sel->gameObject()->handle();
    holder->icon = Handle<ui::Image>(icon);
    holder->priceText = Handle<ui::Text>(price);
    button->onClick.AddListener(ui::Call(holder, [](BallHolder& b) { b.HandlePressButton(); }));
    ClickSound(button);
}

// Builds the shop switched off and returns its panel. The content pointer must not be null: it
// receives the empty container for the entries, which BuildLevel gives to both ShopGrid and the
// ShopManager.
GameObject* BuildShopPanel(GameObject** content) {
    GameObject* canvas = Canvas("ShopCanvas", 30);
    GameObject* panel = ui::CreateUiObject(canvas, "ShopPanel");
    ui::CreatePanel(panel, "Backdrop", Theme::backdrop);
    // Sideways a wide card: the coins beside the heading, the skins in one row.
    const bool side = ui::Canvas::SidewaysPhone();
    const Vec2 cardSize = side ? Vec2{1800, 720} : Vec2{940, 1240};
    ui::Image* card = ui::CreateCard(panel, "Card", cardSize);
    card->rect().Place({0.5f, 0.5f}, {0, side ? -ui::kBannerRoom * 0.5f : -20}, cardSize);
    GameObject* c = card->gameObject();
    ui::Label(c, "Heading", "BALL SKINS", Theme::headingSize, Theme::ink, {0.5f, 1}, {side ? -200.0f : 0.0f, side ? -50.0f : -70.0f},
              {700, 110});
    ui::Text* money = Pill(c, "Coins", {0.5f, 1}, {side ? 300.0f : 0.0f, side ? -60.0f : -180.0f}, {300, 90},
                           Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Coin, 96, Theme::gold)), Theme::gold);
    money->gameObject()->AddComponent<CoinDisplay>();
    GameObject* grid = ui::CreateUiObject(c, "Content");
    grid->GetComponent<ui::RectTransform>()->Place({0.5f, 1}, {0, side ? -190.0f : -290.0f},
                                                   side ? Vec2{1700, 340} : Vec2{860, 660});
    *content = grid;
    ui::Button* close = IconButton(c, "CloseShopButton", Shapes::IconKind::Close, ui::ButtonStyle::Danger, {1, 1},
                                   {30, 30}, 140);
    close->onClick.AddListener(
        ui::Call(panel->handle(), [](GameObject& g) { g.SetActive(false); }));
    ui::Label(c, "Hint", ShopManager::kHint, 40, Theme::inkSoft, {0.5f, 0}, {0, side ? 40.0f : 60.0f},
              {800, 70}, false);
    auto pop = std::make_shared<AnimatorController>();
    pop->AddState("Open").Fade("", 0, 1, 0.18f).Scale("Card", {0.85f, 0.85f, 1}, {1, 1, 1}, 0.3f, Ease::OutBack);
    panel->AddComponent<ui::CanvasGroup>();
    panel->AddComponent<Animator>()->controller = pop;
    panel->SetActive(false);
    return panel;
}

// Lays the shop's entries out in a grid once they exist.
class ShopGrid : public Component {
public:
    // Must be at least 1, since the column is found by a remainder. BuildLevel sets 6 on a phone
    // held sideways.
    int columns = 3;
    Vec2 cell{280, 320};
    // Runs each frame, so entries added or removed later fall into place without a call. With
    // three columns the x offsets are -280, 0 and 280, and each row goes 320 further down.
    void LateUpdate() override {
        int i = 0;
        for (auto& child : gameObject()->children()) {
            auto* rt = child->GetComponent<ui::RectTransform>();
            // A child without a RectTransform is passed over before the count goes up, so it
            // leaves no hole in the grid.
            if (!rt) continue;
            const int col = i % columns, row = i / columns;
            rt->Place({0.5f, 1}, {(col - (columns - 1) * 0.5f) * cell.x, -row * cell.y - 10}, {260, 300});
            ++i;
        }
    }
    const char* TypeName() const override { return "ShopGrid"; }
};

// The guide of the first level: a fingertip sliding down the dig line (a kit::TimedHint
// beside it takes it away once the player digs).
class DigHint : public Component {
public:
    Vec2 from, to;
    float t = 0;
    // One pass takes 2.2 s. The finger waits for the first tenth, slides until 85 percent, about
    // 1.87 s, and then rests at the end.
    void Update() override {
        t += Time::deltaTime();
        const float cycle = 2.2f;
        const float u = std::fmod(t, cycle) / cycle;
        const float along = std::clamp((u - 0.1f) / 0.75f, 0.0f, 1.0f);
        // Smoothstep: the slide starts and stops gently. At a quarter of the way in time it has
        // covered about 0.16 of the path, at half exactly half.
        const float eased = along * along * (3 - 2 * along);
        if (GameObject* finger = gameObject()->FindChild("Finger")) {
            finger->transform.localPosition = {from.x + (to.x - from.x) * eased, from.y + (to.y - from.y) * eased, -0.3f};
            const float pulse = 1 + 0.12f * std::sin(t * 9);
            finger->transform.localScale = {0.55f * pulse, 0.55f * pulse, 1};
            if (auto* sr = finger->GetComponent<SpriteRenderer>())
                sr->color.a = u < 0.05f ? u / 0.05f : (u > 0.9f ? std::max(0.0f, (1 - u) / 0.1f) : 1.0f);
        }
    }
    const char* TypeName() const override { return "DigHint"; }
};

// The tool's ring under the finger, shown while digging.
class CutterLook : public Component {
public:
    Handle<Cutter> cutter;
    void LateUpdate() override {
        Cutter* c = cutter.Get();
        // The ring is a child, so switching it off leaves this component running to switch it on
        // again. A cutter that has gone also hides it.
        if (GameObject* ring = gameObject()->FindChild("Ring")) ring->SetActive(c && c->isMoving && c->canMove);
    }
    const char* TypeName() const override { return "CutterLook"; }
};

}  // namespace

// ---------------------------------------------------------------- small components

void LevelCamera::LateUpdate() {
    Camera* cam = GetComponent<Camera>();
    if (!cam) return;
    const float w = static_cast<float>(std::max(1, Screen::width()));
    const float h = static_cast<float>(std::max(1, Screen::height()));
    // Height that shows viewWidth across the whole screen, but never less than minHeight.
    const float full = std::max(viewWidth / std::max(0.2f, w / h), minHeight);
    // The play columns on the screen, and the lowest control standing over them.
    const float half = playWidth / 2 / (full / h);
    float band = 0;
    for (const auto& handle : hud) {
        const ui::RectTransform* rt = handle.Get();
        if (!rt || !rt->gameObject()->activeInHierarchy()) continue;
        const RectF r = rt->ScreenRect();
        // A control wholly to the left or right of the play columns hides no sand and claims no
        // band; this is how buttons beside a landscape level cost no height.
        if (r.x + r.width <= w / 2 - half || r.x >= w / 2 + half) continue;
        const ui::Canvas* canvas = rt->canvas();
        // Screen y counts up from the bottom, so h - r.y is the distance from the top edge down to
        // the control's lower edge. The margin is in canvas units and is turned into pixels by the
        // scale factor.
        band = std::max(band, h - r.y + margin * (canvas ? canvas->scaleFactor() : 1));
    }
    // The controls never take more than half the screen, which also keeps the height below
    // positive.
    band = std::clamp(band, 0.0f, h / 2);
    bandPixels = band;
    cam->rect = {0, 0, 1, 1 - band / h};
    const float distance = 10;
    // View height and viewport shrink by the same share, so a world unit keeps its size in pixels.
    // A band of 480 on 1920 leaves three quarters: 13.5 units become about 10.1.
    const float height = full * (1 - band / h);
    // The camera stands 10 in front of the sand plane. A height of 13.5 gives about 68 degrees and
    // 10.1 about 54. Outside 20 to 100 the clamp wins and the width is no longer met exactly.
    cam->fieldOfView = std::clamp(2 * std::atan(height / 2 / distance) * 180.0f / 3.14159265f, 20.0f, 100.0f);
    // Under a follower, the lens goes down by up to half the band (the picture the
    // whole screen showed), as far as the level's top stays in view at the start.
    if (gameObject()->parent()) {
        // How far the top of the view lies above the level's top plus its margin at the start
        // position. If negative there is nothing to give away and the lens stays put.
        const float room = startY + height / 2 - (topY + topMargin);
        // Taking a band moves the viewport's centre down by half of it. Lowering the lens by the
        // same distance in world units, 1.69 in the example, leaves each point at its old place on
        // the screen.
        const float shift = std::clamp(room, 0.0f, full * band / h / 2);
        // Only the local position is written: the parent is moved by CameraController, and the two
        // must not write the same transform.
        transform().localPosition = {0, -shift, 0};
        lensShift = shift;
    }
    // The bar fills the band; the dig area ends where it starts.
    if (ui::RectTransform* b = bar.Get()) {
        const ui::Canvas* canvas = b->canvas();
        // The band is in pixels, but UI sizes are in canvas units, hence the division.
        const float units = band / (canvas ? canvas->scaleFactor() : 1);
        b->gameObject()->SetActive(band > 0);
        b->Place({0.5f, 1}, {0, 0}, {std::max(w, h) * 4, units});
        if (ui::RectTransform* d = digArea.Get()) d->Stretch(0, 0, 0, units);
    }
}

void LevelCamera::DumpFields(nlohmann::json& out) const {
    out["viewWidth"] = viewWidth;
    out["playWidth"] = playWidth;
    out["bandPixels"] = bandPixels;
    out["lensShift"] = lensShift;
}

void LevelStarter::Start() {
    // Switches on objects that BuildLevel left inactive; handles whose object has gone are
    // skipped.
    for (auto& h : wakeAtStart)
        if (GameObject* go = h.Get()) go->SetActive(true);
}

void LevelWatcher::Update() {
    Finish* f = cup.Get();
    GameManager* gm = GameManager::Instance();
    if (!f || !gm || gm->won || gm->lost) return;
    // Time counts only while the cup is neither active nor complete. The count is not reset when
    // the cup turns active, so the waits add up until they reach delay.
    if (f->isActive || f->isComplete) return;
    waited_ += Time::deltaTime();
    if (waited_ >= delay) gm->PlayerLost();
}

// True when no ball that physics moves is faster than restSpeed. Bodies that are not dynamic are
// ignored, as are balls that are gone. The list comes from CameraController; without one the
// answer is also true.
bool RestartHint::BallsAtRest() const {
    CameraController* cam = CameraController::Instance();
    if (!cam) return true;
    for (const Handle<Ball>& h : cam->balls) {
        const Ball* b = h.Get();
        const Rigidbody2D* rb = b ? b->myRB.Get() : nullptr;
        if (rb && rb->bodyType() == RigidbodyType2D::Dynamic && rb->velocity().Length() > restSpeed) return false;
    }
    return true;
}

// Asks for a restart after a quiet time: the player has dug at least once, is not digging now, the
// game is undecided and the balls are at rest. Breaking any one of these sets the quiet time back
// to 0.
void RestartHint::Update() {
    const Cutter* c = cutter.Get();
    const bool digging = c && c->isMoving && c->canMove;
    dug_ = dug_ || digging;
    const GameManager* gm = GameManager::Instance();
    const Finish* f = cup.Get();
    const bool open = gm && !gm->won && !gm->lost && f && !f->isComplete;
    if (open && dug_ && !digging && BallsAtRest()) quiet_ += Time::deltaTime();
    else quiet_ = 0;
    pulsing = quiet_ >= quietSeconds;
    float s = 1;
    if (pulsing) {
        phase_ += Time::deltaTime();
        // Swings between 1 and 1.14 once in 0.9 s, reaching the top at 0.45 s. Because phase_ goes
        // back to 0 when the pulse ends, the next one starts from normal size without a jump.
        s = 1 + 0.14f * (0.5f - 0.5f * std::cos(phase_ * 2 * 3.14159265f / 0.9f));
    } else {
        phase_ = 0;
    }
    transform().localScale = {s, s, 1};
    if (GameObject* g = glow.Get()) {
        g->SetActive(pulsing);
        // The glow swings half as far again as the button, up to 1.21, so it spreads beyond it.
        const float r = 1 + (s - 1) * 1.5f;
        g->transform.localScale = {r, r, 1};
    }
}

void RestartHint::DumpFields(nlohmann::json& out) const {
    out["pulsing"] = pulsing;
    out["quiet"] = quiet_;
}

void Spin::Update() { transform().Rotate({0, 0, speed * Time::deltaTime()}); }

void PhysicsDebugOverlay::Awake() {
    mesh_ = std::make_shared<Mesh>();
    mesh_->name = "PhysicsDebug";
    // The filter and this component share one mesh, so refilling it in LateUpdate is enough. The
    // MeshFilter must already be on the object, as there is no check for it.
    GetComponent<MeshFilter>()->mesh = mesh_;
}

void PhysicsDebugOverlay::LateUpdate() {
    if (Input::GetKeyDown(KeyCode::P)) visible = !visible;
    vertices_.clear();
    colors_.clear();
    triangles_.clear();
    // The lists were cleared above in either case, so hiding the overlay leaves them empty and the
    // mesh is emptied below.
    if (visible) {
        lines_.clear();
        if (Physics2DWorld* world = Physics2DWorld::Find()) world->CollectDebugLines(lines_);
        for (const auto& l : lines_) {
            const Vec2 d = l.b - l.a;
            const float len = d.Length();
            // Skips lines with almost no length, which would make the division below blow up.
            if (len <= 1e-6f) continue;
            // Perpendicular to the line and half the width long: a line from (0, 0) to (2, 0) with
            // width 0.1 gives (0, 0.05). Each line becomes a quad of four vertices, with its
            // indices counted from s.
            const Vec2 n = Vec2{-d.y, d.x} * (width * 0.5f / len);
            const int s = static_cast<int>(vertices_.size());
            // Just in front of the sand surface, so the lines sit where the shapes are.
            vertices_.insert(vertices_.end(), {Vec3(l.a - n, -0.02f), Vec3(l.a + n, -0.02f), Vec3(l.b + n, -0.02f),
                                               Vec3(l.b - n, -0.02f)});
            // The order matters: a sensor keeps its own colour whether awake or not, and only
            // solid shapes show awake against resting.
            const Rgba c = l.sensor ? Rgba::Hex(0x4FC3F7) : l.awake ? Rgba::Hex(0xFF5C70) : Rgba::Hex(0x2ECC8F);
            colors_.insert(colors_.end(), {c, c, c, c});
            triangles_.insert(triangles_.end(), {s, s + 1, s + 2, s, s + 2, s + 3});
        }
    }
    // While hidden with an empty mesh there is nothing to do. In the frame after hiding, the mesh
    // still has vertices, so the code runs on once more to clear it.
    if (vertices_.empty() && mesh_->vertexCount() == 0) return;
    mesh_->Clear();
    mesh_->SetVertices(vertices_);
    mesh_->SetColors(colors_);
    mesh_->SetTriangles(triangles_);
    mesh_->RecalculateNormals();
    mesh_->RecalculateBounds();
}

void PhysicsDebugOverlay::DumpFields(nlohmann::json& out) const {
    out["visible"] = visible;
    out["lines"] = lines_.size();
}

void LevelFileError::Start() {
    // Goes through the SceneLoader when there is one, and otherwise has the engine load the scene
    // directly, so a broken level file still leads back to the menu.
    if (SceneLoader* loader = SceneLoader::SCENELOADER.Get()) loader->LoadNext(SceneName::ModeSelection);
    else Engine::Current()->LoadScene(ToString(SceneName::ModeSelection));
}

// ---------------------------------------------------------------- obstacle sets

namespace Prebuilds {

namespace {
// A local static is made on first use, so it does not depend on the order in which other static
// objects start up.
std::vector<ObstacleSetDef>& Storage() {
    static std::vector<ObstacleSetDef> sets;
    return sets;
}
// Kept apart from Storage because an empty list is a valid result: it tells "read, and nothing
// there" from "not read yet".
bool& Loaded() {
    static bool loaded = false;
    return loaded;
}
}  // namespace

const std::vector<ObstacleSetDef>& Sets() {
    if (!Loaded()) {
        // Set before reading, so a missing or refused file is reported once and not read again on
        // each call.
        Loaded() = true;
        const std::string path = std::string(SANDSMASH_ASSET_DIR) + "/sandball/prebuilds.json";
        std::string text, error;
        std::vector<ObstacleSetDef> sets;
        if (!ReadDataFile(path, limits::kMaxDataFileBytes, text, error))
            Log::Error("prebuilds.json: (file): %s; regions place no obstacle sets", error.c_str());
        else if (!LevelData::ParsePrebuilds(text, "prebuilds.json", sets, error))
            Log::Error("%s; regions place no obstacle sets", error.c_str());
        else Storage() = std::move(sets);
    }
    return Storage();
}

void SetForTesting(std::vector<ObstacleSetDef> sets) {
    Storage() = std::move(sets);
    Loaded() = true;
}

void ResetForTesting() {
    Storage().clear();
    Loaded() = false;
}

// Works without an engine too: the names are then returned but nothing is registered.
std::vector<std::string> TemplateNames() {
    Engine* engine = Engine::Current();
    std::vector<std::string> names;
    for (const ObstacleSetDef& set : Sets()) {
        std::string name = std::string(kPath) + "/" + set.name;
        // A name the engine already has is left alone, so within one engine the first set
        // registered under that name stays in force, even after the stored sets are replaced.
        if (engine && !engine->HasTemplate(name)) {
            // The builder owns its copy, so it does not depend on the storage, which the testing
            // functions can clear.
            ObstacleSetDef copy = set;
            engine->RegisterTemplate(name, [copy](GameObject& root) { BuildObstacleSet(root, copy); });
        }
        names.push_back(name);
    }
    return names;
}

}  // namespace Prebuilds

// ---------------------------------------------------------------- scenes

void BuildSandBallLoader(SceneBuild&) {
    CreateCamera({.background = Theme::primaryDark});
    GameObject::Create("Loader")->AddComponent<Loader>();
}

SceneBuilder SandBallLevelScene(int buildIndex) {
    return SandBallLevelSceneFrom(LevelData::FileFor(buildIndex), buildIndex);
}

SceneBuilder SandBallLevelSceneFrom(std::string path, int buildIndex) {
    // The file is read when the builder runs, not when it is made, so each build of the scene
    // reads it anew. Path and index are captured by value because the builder outlives this call.
    return [path, buildIndex](SceneBuild&) {
        LevelDef def;
        std::string error;
        if (!LevelData::Load(path, def, error)) {
            // The scene still gets a camera, and LevelFileError leaves it at its first Start;
            // nothing of the level is built from a partly read definition.
            Log::Error("%s", error.c_str());
            CreateCamera({.background = Theme::primaryDark});
            GameObject::Create("LevelFileError")->AddComponent<LevelFileError>();
            return;
        }
        BuildLevel(def, buildIndex);
    };
}

// Needs a running engine and a definition with at least one region. The definition is only read
// during the call.
void BuildLevel(const LevelDef& def, int buildIndex) {
    Engine& engine = *Engine::Current();
    // Templates belong to the engine and outlast a scene, so a second level or a restart finds
    // this one already there.
    if (!engine.HasTemplate(kHolderTemplate)) engine.RegisterTemplate(kHolderTemplate, BuildHolderTemplate);
    Looks looks = MakeLooks();

    // The game manager first: the cup and the labels read it when they wake.
    auto* gm = GameObject::Create("GameManager")->AddComponent<GameManager>();
    gm->level = buildIndex;

    // The follower moves "Main Camera"; the lens under it draws, lowered a little
    // when the top bar takes a band (LevelCamera), so the level keeps its place.
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->transform.localPosition = {0, def.cameraY, -10};
    Camera* cam = CreateCamera({.name = "Lens",
                                .parent = camGo,
                                .position = {},
                                .orthographic = false,
                                .fieldOfView = 60,
                                .nearClipPlane = 1,
                                .farClipPlane = 60,
                                .background = def.theme.bg.empty() ? Theme::bgTop : def.theme.bg.front()});
    GameObject* lens = cam->gameObject();
    auto* fit = lens->AddComponent<LevelCamera>();
    // The play area, both side walls and a little air: a play width of 6 gives 6 + 1.4 + 0.2 =
    // 7.6.
    fit->viewWidth = def.PlayWidth() + 2 * kWallThickness + 0.2f;
    fit->startY = def.cameraY;
    fit->topY = def.Top();
    auto* follow = camGo->AddComponent<CameraController>();
    follow->offset = def.cameraOffset;
    // Moves with the camera, 22 in front of it. Even at the 100 degree limit the view there is
    // about 52 high, so the height of 80 still covers it.
    MeshObject("Background", camGo, looks.cube, looks.bg, {0, 0, 22}, {60, 80, 0.1f});

    GameObject* assets = GameObject::Create("BallAssets");
    auto* ballAssets = assets->AddComponent<BallAssets>();
    ballAssets->meshes = {SandBallAssets::DefaultBallMesh()};
    GameObject* soundGo = GameObject::Create("SoundManager");
    auto* music = soundGo->AddComponent<AudioSource>();
    music->clip = SandBallAssets::Music();
    music->loop = true;
    music->playOnAwake = true;
    music->volume = 0.0f;  // fades in (SoundManager::Update)
    // Effects have a source of their own, because ClickSound changes its volume; sharing one would
    // disturb the music's fade.
    auto* sfx = soundGo->AddComponent<AudioSource>();
    auto* sound = soundGo->AddComponent<SoundManager>();
    sound->musicSource = Handle<AudioSource>(music);
    sound->sfxSource = Handle<AudioSource>(sfx);
    sound->winSound = SandBallAssets::WinSound();
    sound->ballSound = SandBallAssets::BallSound();
    sound->hitSound = SandBallAssets::HitSound();

    // Where the side walls stand: just over the narrowest sand edge.
    float inner = 1e9f;
    for (const RegionDef& r : def.regions)
        inner = std::min(inner, r.position.x + r.width * r.scale / 2 - 1.2f * r.scale - 0.03f);
    for (size_t i = 0; i < def.regions.size(); ++i) AddRegion(def.regions[i], looks, static_cast<int>(i));

    BallContext ctx;
    ctx.colorSets = &def.colorSets;
    ctx.inactive = def.inactiveColor;
    GameObject* balls = GameObject::Create("Balls");
    for (size_t i = 0; i < def.balls.size(); ++i) AddBall(balls, def.balls[i], ctx, static_cast<int>(i));

    Finish* cup = AddCup(def.cup, looks, def.waitTimer);
    // Sinks and obstacles of the level itself get no parent, so their positions from the file hold
    // as world positions.
    for (size_t i = 0; i < def.sinks.size(); ++i) AddSink(nullptr, def.sinks[i], static_cast<int>(i));
    for (size_t i = 0; i < def.obstacles.size(); ++i) AddObstacle(nullptr, def.obstacles[i], looks, static_cast<int>(i));
    GameObject* env = AddEnvironment(def, looks, inner);

    GameObject* cutterGo = GameObject::Create("Cutter");
    cutterGo->transform.localPosition = {0, def.Top() + 3, 0};
    auto* cutter = cutterGo->AddComponent<Cutter>();
    cutter->radius = def.cutterRadius;
    GameObject* ring = GameObject::Create("Ring", cutterGo);
    ring->transform.localPosition = {0, 0, -0.4f};
    auto* ringSprite = ring->AddComponent<SpriteRenderer>();
    ringSprite->sprite = Shapes::SpriteOf(Shapes::Ring(256, 0.08f, Rgba::White().WithAlpha(0.85f)));
    ringSprite->sortingOrder = 20;
    // Follows the tool's radius: a radius of 1 gives 1 * 0.7 * 2 / 2.56, about 0.55.
    const float ringScale = def.cutterRadius * 0.7f * 2 / 2.56f;
    ring->transform.localScale = {ringScale, ringScale, 1};
    cutterGo->AddComponent<CutterLook>()->cutter = Handle<Cutter>(cutter);

    auto* levelManager = GameObject::Create("LevelManager")->AddComponent<LevelManager>();
    levelManager->enviroment = env->handle();

    if (def.hint) {
        GameObject* hint = GameObject::Create("DigHint");
        // Captures a handle, not the raw pointer, so the check gives false instead of reading a
        // dead object if the cutter goes first.
        hint->AddComponent<kit::TimedHint>()->goneWhen = [dig = Handle<Cutter>(cutter)] {
            const Cutter* c = dig.Get();
            return c && c->isMoving;
        };
        auto* h = hint->AddComponent<DigHint>();
        // A straight line down over the cup, from just above the sand to just below it. DigHint
        // uses these as local positions, which works because the hint object stays at the origin.
        h->from = {def.cup.x, def.Top() + 0.4f};
        h->to = {def.cup.x, def.Bottom() - 0.3f};
        GameObject* finger = GameObject::Create("Finger", hint);
        auto* sr = finger->AddComponent<SpriteRenderer>();
        sr->sprite = Disc(Rgba::White(), Rgba::Hex(0xFFFFFF, 0.2f));
        sr->sortingOrder = 30;
        // Fifteen dots, with both ends included: i = 0 sits at the start, i = 7 halfway and i = 14
        // at the end. They sort one below the finger.
        for (int i = 0; i <= 14; ++i) {
            GameObject* dot = GameObject::Create("Dot" + std::to_string(i), hint);
            const float f = i / 14.0f;
            dot->transform.localPosition = {h->from.x, h->from.y + (h->to.y - h->from.y) * f, -0.3f};
            dot->transform.localScale = {0.09f, 0.09f, 1};
            auto* d = dot->AddComponent<SpriteRenderer>();
            d->sprite = Shapes::SpriteOf(Shapes::Circle(64, Rgba::White().WithAlpha(0.8f)));
            d->sortingOrder = 29;
        }
    }

    // ---- screens: results and shop on their own canvases above the HUD
    auto* uimGo = GameObject::Create("UIManager");
    auto* uim = uimGo->AddComponent<UIManager>();
    BuildResultPanels(uim);
    GameObject* shopContent = nullptr;
    GameObject* shopPanel = BuildShopPanel(&shopContent);
    // Upright 3 columns, sideways 6, so the wide card can hold its skins in one row. Chosen when
    // the scene is built.
    shopContent->AddComponent<ShopGrid>()->columns = ui::Canvas::SidewaysPhone() ? 6 : 3;

    GameObject* canvas = Canvas("LevelCanvas", 0);
    // An invisible image that catches the dig touches. It is made before the controls on this
    // canvas, so they lie on top of it and get their touches first.
    ui::Image* input = ui::CreateImage(canvas, "PlayerInput", Rgba::Clear());
    input->rect().Stretch();
    input->gameObject()->tag = "Player Input";
    auto* trigger = input->gameObject()->AddComponent<ui::EventTrigger>();
    Handle<UIManager> uh(uim);
    trigger->AddListener(ui::EventTriggerType::PointerDown, [uh](ui::PointerEventData&) {
        // Outlives this scene: when a later level is built, the flag decides whether the how-to
        // text is shown again.
        DigTutorial::dugThisRun = true;
        if (UIManager* u = uh.Get()) u->HideMenu();
    });

    // The menu: shown until the first dig.
    GameObject* menu = ui::CreateUiObject(canvas, "Menu");
    menu->AddComponent<ui::CanvasGroup>();
    ui::Image* howTo = ui::CreateImage(menu, "HowTo", Rgba::Hex(0x2D2A4A, 0.55f), 50);
    howTo->raycastTarget = false;
    howTo->rect().Place({0.5f, 0.5f}, {0, -80}, {760, 110});
    ui::Label(howTo->gameObject(), "Text", "HOLD AND DRAG TO DIG", 50, Rgba::White(), {0.5f, 0.5f},
              {0, 0}, {740, 110});
    // The first level teaches; later ones only until the player has dug once.
    if (buildIndex != GameManager::kFirstLevelIndex && DigTutorial::dugThisRun) howTo->gameObject()->SetActive(false);
    GameObject* logo = ui::CreateUiObject(menu, "Logo");
    logo->tag = "Logo";
    logo->GetComponent<ui::RectTransform>()->Place({0.5f, 0.5f}, {0, 80}, {800, 130});
    // The mode's title as the collection's menus word it.
    const GameInfo* game = FindGame(SceneName::Loader);
    ui::Text* logoText = ui::Label(logo, "Title", game ? game->title : "", 104, Rgba::White(),
                                   {0.5f, 0.5f}, {0, 0}, {800, 130});
    logoText->shadow = true;
    auto menuCtl = std::make_shared<AnimatorController>();
    menuCtl->Bool("Show", true);
    // A loop of 1.2 s: 0.6 s growing, then 0.6 s shrinking from the same delay.
    menuCtl->AddState("Shown", true).Scale("HowTo", {1, 1, 1}, {1.04f, 1.04f, 1}, 0.6f, Ease::InOutQuad)
        .Scale("HowTo", {1.04f, 1.04f, 1}, {1, 1, 1}, 0.6f, Ease::InOutQuad, 0.6f);
    // The text is switched off only at 0.3 s, when the fade has ended. No transition leads back to
    // Shown, so the menu does not return within the level.
    menuCtl->AddState("Hidden").Fade("", 1, 0, 0.3f).SetActive("HowTo", false, 0.3f);
    menuCtl->AddTransition("Shown", "Hidden").When("Show", Condition::IfNot);
    auto* menuAnim = menu->AddComponent<Animator>();
    menuAnim->controller = menuCtl;
    uim->menuAnim = Handle<Animator>(menuAnim);

    // Top bar: two rows under the banner's room, thumb-sized controls; the
    // camera keeps the level below them (LevelCamera).
    const float touch = 140;  // at least ui::kMinTouch, as on the other screens
    const float row1 = -ui::kBannerRoom - 16;
    // Each row is one button plus a gap of 14, so row2 lies 154 below row1.
    const float row2 = row1 - touch - 14;
    // On a landscape screen the sides have room: the buttons stand in columns
    // beside the level (the sound button under restart) and no band is needed.
    const bool wide = Screen::width() > Screen::height();
    // The camera's fit sets the bar's width and height again (LevelCamera).
    ui::Image* bar = kit::TopBar(
        canvas,
        {.picture = Shapes::SpriteOf(Shapes::VerticalGradient(Theme::primary, Theme::primaryDark)),
         .height = -row2 + touch + 16 - ui::kBannerRoom,
         .width = 4000,
         .shadow = 18,
         .shadowOffset = {0, -6},
         .blocksTouches = false});
    ui::Button* home = kit::HomeButton(canvas, {.offset = {30, row1}, .size = touch});
    ClickSound(home);
    home->onClick.AddListener(ui::Call(uim, [](UIManager& u) { u.Home(); }));
    // On a phone held sideways the label stands in the right column, under the
    // shop: at the top centre it would cover the bowl where the balls wait.
    const bool sideways = ui::Canvas::SidewaysPhone();
    ui::Text* levelLabel =
        sideways ? Pill(canvas, "LevelLabel", {1, 1}, {-30, row2 - touch - 14 - (touch - 110) / 2}, {290, 110}, nullptr, {})
                 : Pill(canvas, "LevelLabel", {0.5f, 1}, {0, row1 - (touch - 110) / 2}, {330, 110}, nullptr, {});
    levelLabel->alignment = ui::TextAnchor::MiddleCenter;
    // Stretches the text over its whole pill. This also makes the label's rectangle stand for the
    // pill when it is added to the camera's list below.
    levelLabel->rect().Stretch();
    levelLabel->fontSize = 56;
    levelLabel->gameObject()->AddComponent<LevelDisplay>();
    ui::Text* coins = Pill(canvas, "CoinsLabel", {1, 1}, {-30, row1 - (touch - 110) / 2}, {290, 110},
                           Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Coin, 96, Theme::gold)), Theme::gold);
    coins->gameObject()->AddComponent<CoinDisplay>();

    ui::Image* glow = ui::CreateImage(canvas, "RestartGlow", Theme::gold, (touch + 24) / 2);
    glow->ringWidth = 12;
    glow->raycastTarget = false;
    // Both turn about their centre when the hint pulses.
    const Vec2 reloadCentre{30 + touch / 2, row2 - touch / 2};
    glow->rect().Place({0, 1}, {}, {touch + 24, touch + 24}).Pivot({0.5f, 0.5f}).Pos(reloadCentre.x, reloadCentre.y);
    glow->gameObject()->SetActive(false);
    ui::Button* reload = IconButton(canvas, "ReloadButton", Shapes::IconKind::Restart, ui::ButtonStyle::Secondary,
                                    {0, 1}, {30, row2}, touch);
    reload->rect().Pivot({0.5f, 0.5f}).Pos(reloadCentre.x, reloadCentre.y);
    reload->onClick.AddListener(ui::Call(gm, [](GameManager& g) { g.Reload(); }));
    // Sits on the restart button itself, since it pulses by scaling its own transform.
    auto* hint = reload->gameObject()->AddComponent<RestartHint>();
    hint->cutter = Handle<Cutter>(cutter);
    hint->cup = Handle<Finish>(cup);
    hint->glow = glow->gameObject()->handle();
    // Takes the first skin's picture, so the skin list must not be empty.
    ui::Button* shopButton = ui::CreateIconButton(canvas, "ShopButton", SandBallAssets::Skins().front()->icon,
                                                  ui::ButtonStyle::Gold, touch);
    shopButton->rect().Place({1, 1}, {-30, row2}, {touch, touch});
    ClickSound(shopButton);
    shopButton->onClick.AddListener(ui::Call(shopPanel->handle(), [](GameObject& p) {
        // Switched on first, then played from the start, so the opening animation runs each time
        // and not only the first.
        p.SetActive(true);
        if (auto* a = p.GetComponent<Animator>()) a->Play("Open");
    }));
    ui::Button* soundButton = ui::CreateIconButton(canvas, "SoundButton", nullptr, ui::ButtonStyle::Secondary, touch);
    // On a wide screen it goes in a third row under restart; otherwise left of the shop button, at
    // -30 - 140 - 24 = -194 from the right edge.
    if (wide) soundButton->rect().Place({0, 1}, {30, row2 - touch - 14}, {touch, touch});
    else soundButton->rect().Place({1, 1}, {-30 - touch - 24, row2}, {touch, touch});
    ClickSound(soundButton);
    ui::Image* onFace = ui::CreateImage(soundButton->gameObject(), "On", Theme::primary);
    onFace->sprite = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::SoundOn, 96));
    onFace->raycastTarget = false;
    onFace->rect().Stretch(28);
    ui::Image* offFace = ui::CreateImage(soundButton->gameObject(), "Off", Theme::inkSoft);
    offFace->sprite = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::SoundOff, 96));
    offFace->raycastTarget = false;
    offFace->rect().Stretch(28);
    auto* audioSettings = soundButton->gameObject()->AddComponent<AudioSettings>();
    audioSettings->on = onFace->gameObject()->handle();
    audioSettings->off = offFace->gameObject()->handle();
    fit->playWidth = def.PlayWidth();
    fit->bar = Handle<ui::RectTransform>(&bar->rect());
    fit->digArea = Handle<ui::RectTransform>(&input->rect());
    // Only real controls belong in this list. The bar must stay out: its height is set from the
    // band, so counting it would add the margin again each frame until the band reached half the
    // screen.
    for (ui::Button* b : {home, reload, shopButton, soundButton})
        fit->hud.push_back(Handle<ui::RectTransform>(b->gameObject()->GetComponent<ui::RectTransform>()));
    // Only sideways does the label stand in a column like the buttons. In the other layouts it is
    // not counted and does not push the view down.
    if (sideways) fit->hud.push_back(Handle<ui::RectTransform>(&levelLabel->rect()));
    soundButton->onClick.AddListener(
        ui::Call(audioSettings, [](AudioSettings& a) { a.ChangeSettings(); }));

    // The shop manager wakes once the level has laid itself out.
    GameObject* shopGo = GameObject::Create("Shop");
    auto* shop = shopGo->AddComponent<ShopManager>();
    shop->skins = SandBallAssets::Skins();
    shop->ballHolderTemplate = kHolderTemplate;
    shop->contentTransform = shopContent->handle();
    if (GameObject* hint = shopPanel->FindChild("Card/Hint")) shop->hint = Handle<ui::Text>(hint->GetComponent<ui::Text>());
    // Left off while the rest is built. LevelStarter switches it on through wakeAtStart below;
    // without that entry the shop would stay asleep and have no entries.
    shopGo->SetActive(false);

    auto* theme = GameObject::Create("LevelTheme")->AddComponent<LevelTheme>();
    theme->sandColors = def.theme.sand;
    theme->wallColors = def.theme.wall;
    theme->bgColors = def.theme.bg;
    // These are the very materials the renderers above use, so the theme recolours the level by
    // changing them. An obstacle set built later finds this object and takes its wall material, so
    // it has to be filled in first.
    theme->sand = looks.sand;
    theme->sandWall = looks.sandWall;
    theme->wall = looks.wall;
    theme->bg = looks.bg;

    GameObject* debug = GameObject::Create("PhysicsDebug");
    // Added before the overlay, whose Awake writes to this filter without checking for it.
    debug->AddComponent<MeshFilter>();
    auto debugLook = Material::Create(Rgba::White(), Material::Shading::Unlit);
    debugLook->blend = Material::Blend::Transparent;
    auto* debugRenderer = debug->AddComponent<MeshRenderer>();
    debugRenderer->material = debugLook;
    debugRenderer->sortingOrder = 50;
    debug->AddComponent<PhysicsDebugOverlay>();

    auto* watcher = GameObject::Create("LevelWatcher")->AddComponent<LevelWatcher>();
    watcher->cup = Handle<Finish>(cup);
    auto* starter = GameObject::Create("LevelStarter")->AddComponent<LevelStarter>();
    starter->wakeAtStart.push_back(shopGo->handle());
}

}  // namespace sandsmash
