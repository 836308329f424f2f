/*
 * Builds the city smashing scene and holds the small components that keep it running. The scene
 * builder makes the camera, light, effects, controller, projectiles and HUD at once, and leaves
 * the three areas to stages that later fill slots already reserved in the controller. Area and
 * projectile roots are switched off once built. While the game runs, a broken building or piece
 * reports to the current effects object, which spawns dust and plays the crash, and the HUD polls
 * the controller and the stored counter. Projectile order is shared by the table, the icon and
 * body switches, the controller's list and the highlight list, so these must change together.
 */
#include "citysmash/CitySmashScene.h"

#include <algorithm>
#include <cmath>

#include "citysmash/CityBuilder.h"
#include "citysmash/MouseInstantiate.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics3d/Physics3D.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Primitives.h"
#include "engine/render/Screen.h"
#include "engine/render/Shapes.h"
#include "engine/ui/UiBuilder.h"
#include "gamekit/Panels.h"
#include "gamekit/TimedHint.h"

namespace sandsmash {

namespace {

using ui::Theme;

constexpr float kTopBar = ui::kBannerRoom;
constexpr float kTitleBar = 166;   // under it: home, the area's name, reset
constexpr float kBottomBar = 356;
constexpr float kThrowSpeed = 90;
constexpr float kPi = 3.14159265f;

// One row per projectile. The name also becomes the GameObject's name, and the HUD matches on it
// to find the label, so names must be unique.
struct ProjectileKind {
    const char* name;
    const char* label;
    float mass;
    // Follows the shapes in MakeProjectile: the car's 2.2 is half the diagonal of its 1.9 x 1.3 x
    // 3.8 box, and the wrecking ball's 1.75 is the top of its lug. Change it along with them.
    float reach;  // from the body's centre to its farthest corner
};
// The row number is the case number in ProjectileIcon and MakeProjectile, with row 0 handled by
// their default case. The scene builder loops over five rows by a literal count, so a new row
// needs those loops extended too.
const ProjectileKind kProjectiles[] = {
    {"Ball", "BALL", 7, 0.7f}, {"WreckingBall", "WRECKING BALL", 45, 1.75f}, {"Car", "CAR", 14, 2.2f},
    {"Rock", "ROCK", 20, 1.2f}, {"Piano", "PIANO", 30, 1.8f}};
// A projectile is drawn no nearer than this many times its reach (about a
// tenth of the view across), and never deeper than the nearest buildings
// (a big one held there would sink into them).
constexpr float kComfortableDepth = 10;
constexpr float kDeepestComfortableDepth = 14;

// ---------------------------------------------------------------- pictures

Rgba Over(Rgba dst, Rgba src) {
    // Blends colours whose channels are not premultiplied by alpha. A highlight of alpha 0.3 over
    // an opaque pixel gives alpha 1 and channels of 0.3 * src + 0.7 * dst.
    const float a = src.a + dst.a * (1 - src.a);
    // Both inputs fully transparent: leave before the division by a below.
    if (a <= 0) return Rgba::Clear();
    auto ch = [&](float s, float d) { return (s * src.a + d * dst.a * (1 - src.a)) / a; };
    return {ch(src.r, dst.r), ch(src.g, dst.g), ch(src.b, dst.b), a};
}

// Layers drawn one over the other into one picture.
std::shared_ptr<Image> Compose(int size, const std::vector<std::shared_ptr<Image>>& layers) {
    // The first layer lies at the bottom. Layers are read at the same pixel coordinates as the
    // result, so they have to be made with the same size.
    auto out = std::make_shared<Image>(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Rgba c = Rgba::Clear();
            for (const auto& l : layers) c = Over(c, l->GetPixel(x, y));
            out->SetPixel(x, y, c);
        }
    out->Apply();
    return out;
}

// The centre and radius are fractions of the picture's side, with y growing upward. The circle is
// approximated by 40 corners, 9 degrees apart.
std::shared_ptr<Image> Disc(int size, float cx, float cy, float r, Rgba color) {
    std::vector<Vec2> pts;
    for (int i = 0; i < 40; ++i) {
        const float a = i * 2 * kPi / 40;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return Shapes::Polygon(size, size, pts, color);
}

std::shared_ptr<Image> Box(int size, float x0, float y0, float x1, float y1, Rgba color) {
    return Shapes::Polygon(size, size, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, color);
}

// Draws the button picture for a row of kProjectiles, back to front. An index without a case of
// its own gets the ball.
std::shared_ptr<Image> ProjectileIcon(int index, int s = 128) {
    switch (index) {
        case 1:
            return Compose(s, {Box(s, 0.47f, 0.62f, 0.53f, 0.98f, Rgba::Hex(0x8A8F9A)),
                               Disc(s, 0.5f, 0.4f, 0.34f, Rgba::Hex(0x3B3F4A)),
                               Disc(s, 0.4f, 0.5f, 0.1f, Rgba{1, 1, 1, 0.3f})});
        case 2:
            return Compose(s, {Shapes::Polygon(s, s, {{0.06f, 0.3f}, {0.94f, 0.3f}, {0.94f, 0.52f}, {0.06f, 0.52f}},
                                               Rgba::Hex(0x2F86EB)),
                               Shapes::Polygon(s, s, {{0.24f, 0.5f}, {0.72f, 0.5f}, {0.62f, 0.72f}, {0.32f, 0.72f}},
                                               Rgba::Hex(0x2F86EB)),
                               Shapes::Polygon(s, s, {{0.31f, 0.53f}, {0.66f, 0.53f}, {0.59f, 0.68f}, {0.35f, 0.68f}},
                                               Rgba::Hex(0xBFE3FF)),
                               Disc(s, 0.27f, 0.3f, 0.11f, Rgba::Hex(0x23242B)),
                               Disc(s, 0.73f, 0.3f, 0.11f, Rgba::Hex(0x23242B))});
        case 3:
            return Compose(s, {Shapes::Polygon(s, s,
                                               {{0.14f, 0.3f}, {0.3f, 0.14f}, {0.66f, 0.12f}, {0.88f, 0.34f},
                                                {0.84f, 0.64f}, {0.6f, 0.84f}, {0.3f, 0.8f}, {0.12f, 0.56f}},
                                               Rgba::Hex(0x8B8178)),
                               Shapes::Polygon(s, s, {{0.3f, 0.8f}, {0.6f, 0.84f}, {0.5f, 0.62f}, {0.28f, 0.6f}},
                                               Rgba::Hex(0xA79E95))});
        case 4: {
            std::vector<std::shared_ptr<Image>> layers = {Box(s, 0.1f, 0.14f, 0.9f, 0.86f, Rgba::Hex(0x1E1E26)),
                                                          Box(s, 0.14f, 0.4f, 0.86f, 0.56f, Rgba::White())};
            // Six black keys at a step of 0.115: the last one spans 0.775 to 0.825, still inside
            // the white strip that ends at 0.86.
            for (int k = 0; k < 6; ++k)
                layers.push_back(Box(s, 0.2f + k * 0.115f, 0.48f, 0.25f + k * 0.115f, 0.56f, Rgba::Hex(0x1E1E26)));
            return Compose(s, layers);
        }
        default:
            return Compose(s, {Disc(s, 0.5f, 0.5f, 0.4f, Rgba::Hex(0xFF5C70)),
                               Shapes::Polygon(s, s, {{0.12f, 0.42f}, {0.88f, 0.42f}, {0.88f, 0.56f}, {0.12f, 0.56f}},
                                               Rgba::White()),
                               Disc(s, 0.38f, 0.64f, 0.09f, Rgba{1, 1, 1, 0.45f})});
    }
}

// ---------------------------------------------------------------- projectiles

GameObject* Visual(GameObject* parent, const char* name, std::shared_ptr<Mesh> mesh, Rgba color, Vec3 pos,
                   Vec3 scale = Vec3::One(), Quat rot = Quat::Identity(), float specular = 0.3f) {
    // Adds one coloured part below the parent. Every call makes its own material, so colour and
    // gloss can differ between parts that share a mesh, as the car's cubes do.
    GameObject* go = GameObject::Create(name, parent);
    go->transform.localPosition = pos;
    go->transform.localScale = scale;
    go->transform.localRotation = rot;
    go->AddComponent<MeshFilter>()->mesh = std::move(mesh);
    auto* mr = go->AddComponent<MeshRenderer>();
    mr->material = Material::Create(color);
    mr->material->specular = specular;
    return go;
}

// A rock: one Voronoi cell from the middle of a cube, flat-faced and irregular.
std::shared_ptr<Mesh> RockMesh(float size) {
    fracture::ConvexPart cube({-size, -size, -size}, {size, size, size});
    // The fixed seed makes the rock come out the same on each run.
    RandomSource rng(0x50C4u);
    fracture::FractureSettings s;
    s.pieceCount = 9;
    s.hasImpact = true;
    s.impactPoint = {};
    s.impactRadius = size * 0.3f;
    s.impactShare = 0.12f;
    auto pieces = fracture::Fracture({&cube, 1}, s, rng);
    // Points into pieces, which must therefore outlive it. The cube is centred on the origin, so
    // the smallest centroid length finds the middle cell.
    const fracture::ConvexPiece* best = nullptr;
    for (const auto& p : pieces)
        if (!best || p.centroid.Length() < best->centroid.Length()) best = &p;
    fracture::SurfaceLook look;
    look.facade = look.roof = look.inner = look.bottom = Rgba::White();
    // If the fracture returned nothing, a plain sphere stands in, so the caller still has a mesh
    // for its collider and picture.
    if (!best) return Primitives::Sphere(size);
    // Scale the cell up to the rock's size around its centre.
    fracture::ConvexPiece cell = *best;
    float reach = 0;
    for (const Vec3& v : cell.vertices) reach = std::max(reach, (v - cell.centroid).Length());
    // Scaling about the centroid puts the farthest corner exactly at size: a cell reaching 0.6 is
    // doubled for size 1.2. The 0.01 floor prevents a division by zero for a collapsed cell.
    for (Vec3& v : cell.vertices) v = cell.centroid + (v - cell.centroid) * (size / std::max(0.01f, reach));
    return fracture::BuildPieceMesh(cell, cube, look, cell.centroid);
}

// Puts the rigid body and collider on the root and the drawn parts under a child, which
// ProjectileView may move without disturbing the physics. The result is inactive and sits at the
// parked position.
GameObject* MakeProjectile(int index, GameObject* parent, Vec3 parked) {
    const ProjectileKind& k = kProjectiles[index];
    GameObject* go = GameObject::Create(k.name, parent);
    go->transform.localPosition = parked;
    auto* body = go->AddComponent<Rigidbody>();
    body->SetMass(k.mass);
    // At the throw speed of 90 a body covers 1.5 units in a sixtieth of a second, more than the
    // ball's 1.4 diameter. Testing positions step by step could let it pass through a thin wall.
    body->SetContinuousCollision(true);
    body->SetDamping(0.02f, 0.1f);
    const auto cube = Primitives::Cube(1);
    // The meshes hang under one child, so the picture can be drawn away from the body.
    GameObject* look = GameObject::Create("Visual", go);
    auto* view = go->AddComponent<ProjectileView>();
    view->visual = look->handle();
    // The ball gets 10 * 0.7 = 7 and the rock 12, while the wrecking ball's 17.5, the car's 22 and
    // the piano's 18 are all held to 14.
    view->nearDistance = std::min(kComfortableDepth * k.reach, kDeepestComfortableDepth);
    switch (index) {
        case 1: {
            go->AddComponent<SphereCollider>()->radius = 1.3f;
            Visual(look, "Ball", Primitives::Sphere(1.3f, 28, 14), Rgba::Hex(0x3B3F4A), {}, Vec3::One(), Quat::Identity(), 0.8f);
            Visual(look, "Lug", Primitives::Cylinder(0.25f, 0.6f, 12), Rgba::Hex(0x8A8F9A), {0, 1.45f, 0});
            break;
        }
        case 2: {
            auto* box = go->AddComponent<BoxCollider>();
            // One box stands for the whole car. It reaches 0.65 above and below the centre, so the
            // cabin roof at 0.75 and the wheel bottoms at -0.83 lie slightly outside it.
            box->size = {1.9f, 1.3f, 3.8f};
            Visual(look, "Body", cube, Rgba::Hex(0x2F86EB), {0, -0.1f, 0}, {1.9f, 0.7f, 3.8f}, Quat::Identity(), 0.6f);
            Visual(look, "Cabin", cube, Rgba::Hex(0x2F86EB), {0, 0.45f, -0.2f}, {1.7f, 0.6f, 2.0f}, Quat::Identity(), 0.6f);
            // 0.04 wider than the cabin, so the glass stands just proud of both sides instead of
            // fighting with them for the same depth. It is shorter than the cabin in z and does
            // not show at the front or back.
            Visual(look, "Windows", cube, Rgba::Hex(0xBFE3FF), {0, 0.45f, -0.2f}, {1.74f, 0.42f, 1.8f}, Quat::Identity(), 0.9f);
            // A quarter turn about the forward axis lays the upright cylinder on its side, with
            // its axle across the car.
            const Quat side = Quat::AngleAxis(90, Vec3::Forward());
            // Bit 0 of w picks the side and bit 1 the axle, so w = 3 lands at x 0.9, z 1.2.
            for (int w = 0; w < 4; ++w)
                Visual(look, "Wheel", Primitives::Cylinder(0.38f, 0.3f, 14), Rgba::Hex(0x23242B),
                       {(w & 1) ? 0.9f : -0.9f, -0.45f, (w & 2) ? 1.2f : -1.2f}, Vec3::One(), side, 0.1f);
            break;
        }
        case 3: {
            // The same mesh serves as collider and picture, so the rock collides where it is seen.
            // The size equals the reach given in kProjectiles.
            auto mesh = RockMesh(1.2f);
            auto* hull = go->AddComponent<MeshCollider>();
            hull->convex = true;
            hull->sharedMesh = mesh;
            Visual(look, "Stone", mesh, Rgba::Hex(0x8B8178), {}, Vec3::One(), Quat::Identity(), 0.05f);
            break;
        }
        case 4: {
            auto* box = go->AddComponent<BoxCollider>();
            box->size = {2.4f, 2.2f, 1.1f};
            Visual(look, "Case", cube, Rgba::Hex(0x1E1E26), {}, {2.4f, 2.2f, 1.1f}, Quat::Identity(), 0.9f);
            Visual(look, "Keys", cube, Rgba::Hex(0xF7F4EC), {0, 0.05f, -0.62f}, {2.1f, 0.12f, 0.3f});
            for (int key = 0; key < 12; ++key)
                Visual(look, "BlackKey", cube, Rgba::Hex(0x111116), {-0.92f + key * 0.167f, 0.14f, -0.66f},
                       {0.08f, 0.08f, 0.2f});
            Visual(look, "Lid", cube, Rgba::Hex(0x2C2C36), {0, 1.12f, 0}, {2.5f, 0.08f, 1.2f}, Quat::Identity(), 0.9f);
            break;
        }
        default: {
            go->AddComponent<SphereCollider>()->radius = 0.7f;
            auto mesh = Primitives::Sphere(0.7f, 24, 12);
            // The pattern is painted per vertex: a white belt where |y| is below 0.16, then one
            // colour for each half in x. The material stays white so that it adds no tint of its
            // own.
            std::vector<Rgba> colors;
            for (const Vec3& p : mesh->vertices())
                colors.push_back(std::abs(p.y) < 0.16f ? Rgba::White() : (p.x > 0 ? Rgba::Hex(0xFF5C70) : Rgba::Hex(0xFFC542)));
            mesh->SetColors(std::move(colors));
            Visual(look, "Ball", mesh, Rgba::White(), {}, Vec3::One(), Quat::Identity(), 0.6f);
            break;
        }
    }
    go->SetActive(false);
    return go;
}

// ---------------------------------------------------------------- areas

GameObject* MakeBuilding(const BuildingPlan& plan, int index, GameObject* parent,
                         std::shared_ptr<Material> (&materials)[6]) {
    // Turns a plan into one object carrying the mesh, a convex collider per part and the
    // Breakable. Mesh, colliders and fracture all start from the same shape, which keeps the
    // unbroken building and its pieces in agreement.
    const BuildingShape shape = ShapeOf(plan);
    GameObject* go = GameObject::Create(std::string(ToString(plan.kind)) + std::to_string(index), parent);
    go->tag = "Building";
    // A plan's ground position is (x, z) held in a Vec2, so its y becomes the world's z.
    go->transform.localPosition = {plan.at.x, 0, plan.at.y};
    go->transform.localRotation = Quat::AngleAxis(plan.rotation, Vec3::Up());
    const int style = static_cast<int>(shape.style);
    // Made on first use and then shared by the buildings of that style in the area. The array is
    // indexed by FacadeStyle, so its size of 6 must grow, here and in MakeArea, if a style is
    // added.
    if (!materials[style]) materials[style] = FacadeMaterial(shape.style);
    go->AddComponent<MeshFilter>()->mesh = BuildingMesh(shape);
    go->AddComponent<MeshRenderer>()->material = materials[style];
    for (const fracture::ConvexPart& part : shape.parts) {
        fracture::ConvexPiece whole;
        // A part that yields no polytope gets no collider, yet it remains in the mesh and in the
        // parts given to the Breakable.
        if (!fracture::PartPolytope(part, whole)) continue;
        auto* col = go->AddComponent<MeshCollider>();
        col->convex = true;
        col->sharedMesh = fracture::HullMesh(whole, {}, 0);
    }
    auto* breakable = go->AddComponent<fracture::Breakable>();
    breakable->parts = shape.parts;
    breakable->look = shape.look;
    breakable->material = materials[style];
    breakable->breakForce = plan.breakForce;
    breakable->coolDown = plan.coolDown;
    // Looks up the effects object at the moment of the break rather than capturing it, so a break
    // after that object is gone passes without dust or sound.
    breakable->onBreak = [](const fracture::BreakEvent& e) {
        if (CityEffects* fx = CityEffects::instance.Get()) fx->Broken(e);
    };
    return go;
}

GameObject* MakeArea(int index, GameObject* camera) {
    (void)camera;
    // A description that cannot be read still yields a plan, the built-in one, so there is no
    // failure to handle here.
    const CityAreaPlan plan = LoadCityArea(index);
    GameObject* root = GameObject::Create("Area" + std::to_string(index));
    auto* view = root->AddComponent<CityAreaView>();
    view->cameraPosition = plan.cameraPosition;
    view->cameraTarget = plan.cameraTarget;
    view->areaName = plan.name;
    BuildScenery(plan, root);
    // The names tie this to BuildScenery. If a child is renamed there, it is silently left without
    // a collider and bodies fall through it.
    if (GameObject* ground = root->FindChild("Ground")) ground->AddComponent<BoxCollider>();
    if (GameObject* bed = root->FindChild("SeaBed")) bed->AddComponent<BoxCollider>();
    std::shared_ptr<Material> materials[6];
    for (size_t i = 0; i < plan.buildings.size(); ++i) MakeBuilding(plan.buildings[i], int(i), root, materials);
    // Switched off only once complete. When the area is enabled later, its CityAreaView moves the
    // camera to the area's viewpoint.
    root->SetActive(false);
    return root;
}

// ---------------------------------------------------------------- UI

using ui::Label;

using ui::OnClick;

ui::Button* RoundButton(GameObject* parent, const std::string& name, Shapes::IconKind icon, ui::ButtonStyle style,
                        float size) {
    ui::Button* b = ui::CreateIconButton(parent, name, Shapes::SpriteOf(Shapes::Icon(icon, 128)), style, size);
    b->GetComponent<ui::Image>()->shadowSize = 12;
    return b;
}

// Fills in the shared unlock panel, with the wrecking ball as its picture, and hands the
// controller a handle to it. The watch button calls back into the controller.
void BuildUnlockPanel(GameObject* canvas, MouseInstantiate& game) {
    kit::UnlockPanelParts parts;
    parts.panelName = "WatchAdToSelect";
    parts.badgeColor = Theme::accent;
    parts.iconName = "Icon";
    parts.icon = Shapes::SpriteOf(ProjectileIcon(1));
    parts.iconInset = 34;
    parts.title = "MORE AMMO!";
    parts.body = "Watch a short video to keep switching projectiles.";
    parts.watchButtonName = "WatchAdToSelectNextButton";
    parts.watch = ui::Call(&game, [](MouseInstantiate& m) { m.WatchAdToSelectNext(); });
    parts.closeIcon = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Close, 128));
    parts.closeShadow = 12;
    game.WatchAdToSelect = kit::BuildUnlockPanel(canvas, parts)->handle();
}

}  // namespace

// ---------------------------------------------------------------- components

void CityAreaView::OnEnable() {
    // Enabling an area takes over the main camera, without any blend from the previous view. The
    // target must differ from the position, or there is no direction to look in.
    Camera* cam = Camera::main();
    if (!cam) return;
    cam->transform().localPosition = cameraPosition;
    cam->transform().localRotation = LookRotation(cameraTarget - cameraPosition);
}

// Keeps the view at least minHorizontalFov wide on narrow screens by widening the vertical angle.
// For 60 degrees across at aspect 0.5, tan(30) / 0.5 = 1.155, which gives about 98 degrees
// vertically.
void CityCamera::LateUpdate() {
    auto* cam = gameObject()->GetComponent<Camera>();
    if (!cam) return;
    const float aspect = cam->aspect();
    // Written as a negated comparison so that a NaN aspect is turned away along with zero and
    // negative ones.
    if (!(aspect > 0)) return;
    const float h = minHorizontalFov * kPi / 180;
    const float vertical = 2 * std::atan(std::tan(h / 2) / aspect) * 180 / kPi;
    // The larger of the two demands wins. The upper limit of 100 comes last, so on a very narrow
    // screen the width asked for may not be reached.
    cam->fieldOfView = std::clamp(std::max(vertical, minVerticalFov), 20.0f, 100.0f);
}

void CityEffects::Awake() { instance = handle<CityEffects>(); }

void CityEffects::OnDestroy() {
    // Clears the shared handle only while it still refers to this object, so that destroying an
    // old one does not unregister its replacement.
    if (instance.Get() == this) instance = {};
}

// Makes one throwaway dust object per break. A piece that breaks again gets less, smaller and
// slower dust and half the loudness of a whole building.
void CityEffects::Broken(const fracture::BreakEvent& e) {
    GameObject* dust = GameObject::Create("Dust");
    dust->transform.localPosition = e.point;
    auto* ps = dust->AddComponent<ParticleSystem>();
    // A volume of 200 gives 50 particles. Small volumes are raised to 8 for a piece or 24 for a
    // building, and the cap of 90 stays below maxParticles.
    ps->burstCount = std::clamp(static_cast<int>(e.volume * 0.25f), e.piece ? 8 : 24, 90);
    ps->maxParticles = 128;
    ps->startLifetimeMin = 1.0f;
    ps->startLifetimeMax = 2.2f;
    ps->startSpeedMin = 1.5f;
    ps->startSpeedMax = e.piece ? 3.5f : 7.0f;
    ps->startSizeMin = e.piece ? 0.6f : 1.2f;
    ps->startSizeMax = e.piece ? 1.4f : 2.8f;
    ps->endSizeScale = 2.2f;
    ps->colors = {Rgba::Hex(0xD8CFC2, 0.85f), Rgba::Hex(0xBDB3A6, 0.8f), Rgba::Hex(0xE9E3DA, 0.8f)};
    ps->endColor = {1, 1, 1, 0};
    ps->gravityModifier = -0.03f;
    ps->drag = 1.6f;
    ps->shapeRadius = e.piece ? 0.6f : 2.0f;
    ps->look = ParticleSystem::Look::Soft;
    ps->Play();
    auto* dustEnd = dust->AddComponent<kit::TimedHint>();
    // Longer than the longest particle life of 2.2 seconds, so the dust has faded before its
    // object is destroyed.
    dustEnd->seconds = 3;
    dustEnd->destroy = true;
    // A strength of 60 plays at 0.5, and full loudness is reached at 260. The clamp is applied
    // before the halving for pieces, so those range from 0.175 to 0.5.
    if (AudioSource* src = crashSource.Get())
        src->PlayOneShot(crashClip, std::clamp(0.35f + e.strength / 400.0f, 0.35f, 1.0f) * (e.piece ? 0.5f : 1.0f));
}

// Pushes a too-near point away along its own line of sight, so it keeps its place on screen and
// only looks smaller. cameraForward must have unit length, since the dot product is used as a
// depth.
Vec3 ProjectileView::VisualPosition(Vec3 position, Vec3 cameraPosition, Vec3 cameraForward, float nearDistance) {
    const Vec3 sight = position - cameraPosition;
    const float depth = Vec3::Dot(sight, cameraForward);
    if (depth >= nearDistance) return position;
    // Behind or on the camera there is no line of sight to keep: straight ahead.
    if (depth < 1e-3f) return cameraPosition + cameraForward * nearDistance;
    // Stretching the whole sight vector brings the depth to exactly nearDistance: at depth 3.5
    // with a limit of 7, the vector is doubled.
    return cameraPosition + sight * (nearDistance / depth);
}

// Moves only the drawn child; the body keeps its true path. The position is worked out afresh from
// the body every frame, so no offset builds up, and it returns to the body once that is far enough
// away.
void ProjectileView::LateUpdate() {
    GameObject* look = visual.Get();
    if (!look) return;
    const Camera* cam = Camera::main();
    if (!cam) {
        // Without a camera the picture goes back onto the body, dropping an offset left from an
        // earlier frame.
        look->transform.localPosition = {};
        return;
    }
    const Transform& eye = cam->transform();
    look->transform.SetPosition(VisualPosition(transform().position(), eye.position(), eye.forward(), nearDistance));
}

// Copies the controller's state into the labels about five times a second. It counts unscaled
// time, so the display keeps refreshing while game time is slowed or stopped.
void CitySmashHud::LateUpdate() {
    // Reads the store a few times a second, not every frame.
    refresh_ -= Time::unscaledDeltaTime();
    if (refresh_ > 0) return;
    refresh_ = 0.2f;
    const MouseInstantiate* game = this->game.Get();
    if (!game) return;
    if (ui::Text* t = title.Get()) {
        const int a = game->activeArea();
        // The active index may lie outside the list, and a slot stays empty until its stage has
        // built the area. Both cases lead to a blank title.
        const GameObject* area = a >= 0 && a < int(game->Area.size()) ? game->Area[a].Get() : nullptr;
        const CityAreaView* view = area ? area->GetComponent<CityAreaView>() : nullptr;
        std::string name = view ? view->areaName : "";
        // The unsigned char parameter matters: passing a negative char to toupper is undefined.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
        t->text = name;
    }
    if (ui::Text* t = projectileName.Get()) {
        const GameObject* p = game->activeProjectile.Get();
        std::string label;
        // Finds the row by the object's name. With no active projectile the label stays empty.
        for (const ProjectileKind& k : kProjectiles)
            if (p && p->name == k.name) label = k.label;
        t->text = label;
    }
    // Four changes minus those counted in the store: a counter of 1 shows 3, and 4 or more shows
    // 0. At zero the number disappears, the badge turns gold and the lock appears.
    const int left = std::max(0, 4 - Prefs().GetInt(MouseInstantiate::kCounterKey, 0));
    if (ui::Text* t = changesLeft.Get()) t->text = left > 0 ? std::to_string(left) : "";
    if (ui::Image* b = changesBadge.Get()) b->color = left > 0 ? Theme::accent : Theme::gold;
    if (ui::Image* lock = lockIcon.Get()) lock->gameObject()->SetActive(left == 0);
}

// Synthesises the crash on the first call and returns the same clip afterwards. The fixed seed
// makes the sound repeatable from run to run.
std::shared_ptr<AudioClip> CrashClip() {
    static std::shared_ptr<AudioClip> clip;
    if (clip) return clip;
    const int rate = 22050;
    const int n = static_cast<int>(rate * 1.3f);
    std::vector<float> s(n, 0.0f);
    RandomSource rng(0xC4A5u);
    float low = 0, lower = 0;
    for (int i = 0; i < n; ++i) {
        const float t = float(i) / rate;
        const float noise = rng.Range(-1.0f, 1.0f);
        // Two simple low-pass filters in a row: low follows the noise and lower follows low.
        // Little amplitude is left after both, hence the gain of 6 in the rumble.
        low += (noise - low) * 0.08f;       // rumble
        lower += (low - lower) * 0.05f;
        const float rumble = lower * 6.0f * std::exp(-t * 2.6f);
        // The decay rates layer the sound: the crack drops to about a third within 26 ms, the
        // thump within 0.14 s and the rumble within 0.38 s.
        const float crack = noise * std::exp(-t * 38.0f) * 0.9f;
        // Because the falling pitch is multiplied by t again, the frequency heard is 55 - 50 * t:
        // it starts at 55 Hz and is down to 30 Hz after half a second.
        const float thump = std::sin(2 * kPi * (55 - 25 * t) * t) * std::exp(-t * 7.0f) * 0.7f;
        s[i] = rumble + crack + thump;
    }
    // Debris: short clicks scattered through the tail.
    for (int k = 0; k < 26; ++k) {
        const int at = static_cast<int>(rng.Range(0.08f, 1.1f) * rate);
        // Later clicks are quieter: one that lands a second in keeps about 22 percent of its drawn
        // amplitude.
        const float amp = rng.Range(0.15f, 0.45f) * std::exp(-float(at) / rate * 1.5f);
        const float pitch = rng.Range(900.0f, 2600.0f);
        // 500 samples are about 23 ms, by which time the decay has made the click inaudible. The
        // second test stops clicks near the end from writing past the buffer.
        for (int j = 0; j < 500 && at + j < n; ++j)
            s[at + j] += amp * std::sin(2 * kPi * pitch * j / rate) * std::exp(-j / 60.0f);
    }
    // The summed layers can exceed 1, so the whole clip is scaled to a peak of 0.9. Silence is
    // left alone to avoid dividing by zero.
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::abs(v));
    if (peak > 0)
        for (float& v : s) v = v / peak * 0.9f;
    // Fades the last 64 samples down to exactly zero, so the clip does not end in a click.
    for (int i = 0; i < 64 && i < n; ++i) s[n - 1 - i] *= i / 64.0f;
    clip = AudioClip::Create("Crash", std::move(s), rate);
    return clip;
}

// ---------------------------------------------------------------- the scene

void BuildCitySmash(SceneBuild& build) {
    // ---- camera and light ----
    Camera* cam = CreateCamera({.position = {0, 18, -40},
                                .orthographic = false,
                                .fieldOfView = 60,
                                .nearClipPlane = 0.5f,
                                .farClipPlane = 1400,
                                .background = Rgba::Hex(0xCDE8FF)});
    GameObject* camGo = cam->gameObject();
    // Rewrites the field of view each frame from the screen's shape, so the 60 given above is only
    // a starting value.
    camGo->AddComponent<CityCamera>();

    GameObject* sun = GameObject::Create("Sun");
    sun->transform.localRotation = LookRotation({-0.45f, -0.8f, 0.55f});
    auto* light = sun->AddComponent<Light>();
    light->color = Rgba::Hex(0xFFF4E0);
    light->intensity = 0.9f;
    light->ambient = Rgba::Hex(0x7C86AA);
    light->groundAmbient = Rgba::Hex(0x6A6354);
    light->rim = 0.05f;

    // ---- effects ----
    GameObject* fxGo = GameObject::Create("CityEffects");
    auto* fx = fxGo->AddComponent<CityEffects>();
    auto* crash = fxGo->AddComponent<AudioSource>();
    fx->crashSource = crash;
    fx->crashClip = CrashClip();

    // ---- the controller ----
    GameObject* gameGo = GameObject::Create("MouseInstantiate");
    auto* game = gameGo->AddComponent<MouseInstantiate>();
    game->speed = kThrowSpeed;
    auto* click = gameGo->AddComponent<AudioSource>();
    click->clip = AudioClip::Synth(AudioClip::Kind::Click);
    game->ClickSound = click;

    // ---- areas, one stage each (they are the heavy part) ----
    const Handle<MouseInstantiate> gameHandle = game;
    // Reserves a slot now and fills it when the stage runs, so area i ends up at index i whatever
    // order the stages take. The stage holds a handle because the controller may be gone by then.
    for (int i = 0; i < kCityAreaCount; ++i) {
        game->Area.push_back({});
        build.Stage([gameHandle, i] {
            GameObject* area = MakeArea(i, nullptr);
            if (MouseInstantiate* g = gameHandle.Get()) g->Area[i] = area->handle();
        });
    }

    // ---- projectiles: parked on a shelf out of sight until thrown ----
    GameObject* shelf = GameObject::Create("ProjectileShelf");
    // The shelf is 1 thick, so its top lies at -59.5. Projectiles parked at -57 clear it even with
    // the largest reach of 2.2.
    shelf->transform.localPosition = {0, -60, 0};
    shelf->AddComponent<BoxCollider>()->size = {60, 1, 10};
    GameObject* rack = GameObject::Create("Projectiles");
    // Parks them at x = -16, -8, 0, 8 and 16, far enough apart that no two overlap.
    for (int i = 0; i < 5; ++i)
        game->Projectiles.push_back(MakeProjectile(i, rack, {-16.0f + i * 8, -57, 0})->handle());
    // The ball starts selected, which matches the one icon left visible in the loop over the icons
    // further down.
    game->activeProjectile = game->Projectiles[0];

    // ---- heads-up display ----
    GameObject* canvasGo = ui::CreateCanvas("CitySmashCanvas");
    auto* hud = canvasGo->AddComponent<CitySmashHud>();
    hud->game = game;

    // The top bar mirrors the bottom card: the same solid panel, its rounded
    // corners pushed off the edge, so both read as one frame at any size.
    ui::Image* top = kit::TopBar(canvasGo, {.color = Theme::panel,
                                            .height = kTitleBar,
                                            .cornerRadius = Theme::radius,
                                            .overhang = Theme::radius,
                                            .shadow = Theme::shadow,
                                            .blocksTouches = false});
    // The bar's upper part is the banner's room; the round buttons and the
    // title sit under it so a banner never covers them.
    const float buttonTop = -kTopBar - (kTitleBar - ui::kMinTouch) * 0.5f;
    // buttonTop centres a button of kMinTouch height in the title strip below the banner's room;
    // the home and reset buttons share it.
    kit::HomeButton(canvasGo, {.offset = {40, buttonTop},
                               .style = ui::ButtonStyle::Primary,
                               .shadow = 12,
                               .home = ui::Call(gameHandle, [](MouseInstantiate& m) { m.Home(); })});
    ui::Button* reset =
        RoundButton(canvasGo, "ResetGameButton", Shapes::IconKind::Restart, ui::ButtonStyle::Accent, ui::kMinTouch);
    reset->rect().Place({1, 1}, {-40, buttonTop}, {ui::kMinTouch, ui::kMinTouch});
    OnClick(reset, gameHandle, [](MouseInstantiate& m) { m.ResetGame(); });
    // Starts empty; CitySmashHud writes the active area's name into it.
    ui::Text* title = Label(top->gameObject(), "Title", "", 64, Theme::ink);
    title->rect().Place({0.5f, 0}, {0, kTitleBar * 0.5f - 50}, {640, 100});
    hud->title = title;

    auto* tapHint = kit::HintPill(canvasGo, "TAP TO THROW", 38, Rgba{0.11f, 0.1f, 0.19f, 0.45f}, -kTopBar - kTitleBar - 50, {520, 80})
                        ->gameObject()
                        ->AddComponent<kit::TimedHint>();
    tapHint->seconds = 4;
    tapHint->destroy = true;

    // Bottom card: the projectile button with its changes-left badge, then the areas.
    ui::Image* card = ui::CreateImage(canvasGo, "BottomBar", Theme::panel, Theme::radius);
    card->shadowSize = Theme::shadow;
    card->rect().Anchors({0, 0}, {1, 0}).Pivot({0.5f, 0});
    // The card is taller than its visible part by one corner radius and is moved down by the same
    // amount, which hides its lower rounded corners below the screen edge. Content is inset by
    // that radius, so its children are laid out in the visible part only.
    card->rect().sizeDelta = {0, kBottomBar + Theme::radius};
    card->rect().anchoredPosition = {0, -Theme::radius};
    GameObject* content = ui::CreateUiObject(card->gameObject(), "Content");
    content->GetComponent<ui::RectTransform>()->Stretch(0, Theme::radius, 0, 0);

    ui::Button* pick = ui::CreateButton(content, "SelectProjectileButton", "", ui::ButtonStyle::Primary);
    pick->rect().Place({0.5f, 1}, {0, -26}, {640, 150});
    if (GameObject* text = pick->gameObject()->FindChild("Text")) {
        auto* t = text->GetComponent<ui::Text>();
        t->alignment = TextAnchor::MiddleLeft;
        t->fontSize = 50;
        // The margins keep the label clear of its neighbours: the icon ends at 34 + 120 = 154 from
        // the left, and the badge takes 26 + 76 = 102 on the right.
        text->GetComponent<ui::RectTransform>()->Stretch(170, 0, 110, 0);
        hud->projectileName = t;
    }
    GameObject* iconSlot = ui::CreateUiObject(pick->gameObject(), "Icons");
    iconSlot->GetComponent<ui::RectTransform>()->Place({0, 0.5f}, {34, 0}, {120, 120});
    auto* highlight = gameGo->AddComponent<CitySmashEnableDisable>();
    for (int i = 0; i < 5; ++i) {
        ui::Image* disc = ui::CreateImage(iconSlot, std::string(kProjectiles[i].name) + "Icon", Rgba::White(), 60);
        // The disc and its picture ignore touches, so a tap on them reaches the button underneath.
        // The badge and lock do the same.
        disc->raycastTarget = false;
        disc->rect().Stretch();
        ui::Image* icon = ui::CreateImage(disc->gameObject(), "Picture", Rgba::White());
        icon->sprite = Shapes::SpriteOf(ProjectileIcon(i));
        icon->preserveAspect = true;
        icon->raycastTarget = false;
        icon->rect().Stretch(12);
        disc->gameObject()->SetActive(i == 0);
        // Must be filled in the same order as the controller's Projectiles, since the click
        // handler below uses an index from one list in the other.
        highlight->AllAtacks.push_back(disc->gameObject()->handle());
    }
    ui::Image* badge = ui::CreateImage(pick->gameObject(), "ChangesLeft", Theme::accent, 38);
    badge->raycastTarget = false;
    badge->shadowSize = 8;
    badge->rect().Place({1, 0.5f}, {-26, 0}, {76, 76});
    hud->changesBadge = badge;
    ui::Text* left = Label(badge->gameObject(), "Text", "4", 40, Rgba::White());
    left->rect().Stretch();
    hud->changesLeft = left;
    ui::Image* lock = ui::CreateImage(badge->gameObject(), "Lock", Rgba::White());
    lock->sprite = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Lock, 96));
    lock->preserveAspect = true;
    lock->raycastTarget = false;
    lock->rect().Stretch(16);
    lock->gameObject()->SetActive(false);
    hud->lockIcon = lock;
    const Handle<CitySmashEnableDisable> highlightHandle = highlight;
    // Asks the controller for a change, then reads back which projectile is active and highlights
    // its icon. If the selection did not change, the same icon is simply chosen again.
    pick->onClick.AddListener([gameHandle, highlightHandle] {
        MouseInstantiate* g = gameHandle.Get();
        if (!g) return;
        g->SelectProjectile(0);
        CitySmashEnableDisable* h = highlightHandle.Get();
        const GameObject* active = g->activeProjectile.Get();
        // A missing highlight component or active projectile ends the loop before its first pass.
        for (size_t i = 0; h && active && i < g->Projectiles.size(); ++i)
            if (g->Projectiles[i].Get() == active) h->OnSelectAttack(int(i));
    });

    // Indexed by area number, so it needs at least kCityAreaCount entries. These are button
    // captions only; the title shows the name from the area's plan.
    static const char* const kAreaLabels[] = {"DOWNTOWN", "HARBOR", "OLD TOWN"};
    for (int i = 0; i < kCityAreaCount; ++i) {
        ui::Button* b = ui::CreateButton(content, "Area" + std::to_string(i) + "Button", kAreaLabels[i],
                                         ui::ButtonStyle::Secondary);
        // Centres at -320, 0 and 320 with a width of 300 leave gaps of 20. The (i - 1) keeps the
        // row centred only for three areas.
        b->rect().Place({0.5f, 0}, {(i - 1) * 320.0f, 24}, {300, ui::kMinTouch});
        if (ui::Text* t = b->gameObject()->GetComponentInChildren<ui::Text>()) {
            t->fontSize = 36;
            t->wrap = false;
        }
        // i is captured by value, because the loop variable is gone by the time the button is
        // pressed.
        OnClick(b, gameHandle, [i](MouseInstantiate& m) { m.CitySmash(i); });
    }

    // ---- the unlock panel, above everything ----
    GameObject* modal = ui::CreateCanvas("UnlockCanvas", 20);
    BuildUnlockPanel(modal, *game);
}

}  // namespace sandsmash
