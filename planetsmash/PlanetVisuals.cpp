/*
 * Paints the star field in memory and assembles the objects around a planet: backdrop, halo, ring,
 * core and the complete preview. The sky and the halo's dot are kept in function-local statics and
 * shared by later calls, while ring and core meshes are made per call. A preview splits its work
 * between a still root, which carries halo and ring, and a spinning body, whose mesh comes and
 * goes with the component's enabled state.
 */
#include "planetsmash/PlanetVisuals.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/render/Mesh.h"
#include "engine/render/Primitives.h"
#include "engine/render/Shapes.h"
#include "engine/render/SpriteRenderer.h"
#include "planetsmash/PlanetMesh.h"

namespace sandsmash {

namespace {

// Eases 0..1 with zero slope at both ends, so the noise shows no creases along lattice lines.
float Smooth(float t) { return t * t * (3 - 2 * t); }

// Smooth value noise on a wrapping lattice, for the nebulae.
float Cloud(float x, float y, int cells, const std::vector<float>& grid) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = Smooth(x - x0), fy = Smooth(y - y0);
    auto at = [&](int gx, int gy) {
        // The second % brings negative indices into range too: with 8 cells, -1 gives -1, then 7.
        // The grid must hold cells * cells values.
        gx = ((gx % cells) + cells) % cells;
        gy = ((gy % cells) + cells) % cells;
        return grid[size_t(gy * cells + gx)];
    };
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
    return a + (b - a) * fy;
}

}  // namespace

std::shared_ptr<Image> StarfieldImage(int width, int height, uint32_t seed, int firstRow, int rows) {
    firstRow = std::clamp(firstRow, 0, height);
    // A negative count means all rows from firstRow to the end. firstRow has to be clamped first,
    // or the upper bound here could fall below zero.
    rows = rows < 0 ? height - firstRow : std::clamp(rows, 0, height - firstRow);
    // The sky is made whole and only its rows [firstRow, firstRow + rows) are kept:
    // the same stars and nebulae, whatever the band.
    auto img = std::make_shared<Image>(width, rows);
    img->name = "Starfield";
    img->wrapMode = WrapMode::Clamp;
    RandomSource rng(seed);
    const Rgba top = Rgba::Hex(0x0B0A24), bottom = Rgba::Hex(0x1F1346);
    const Rgba nebulaA = Rgba::Hex(0x6C5CE7), nebulaB = Rgba::Hex(0xE0569B);
    constexpr int kCells = 8;
    std::vector<float> g1(kCells * kCells), g2(kCells * kCells);
    // Both grids are filled before any star is drawn from the same generator, so changing their
    // size or order also moves the stars.
    for (float& v : g1) v = rng.Value();
    for (float& v : g2) v = rng.Value();
    for (int y = firstRow; y < firstRow + rows; ++y) {
        // Measured against the full height, not the band, so a row keeps its colour whichever band
        // is asked for.
        const float fy = float(y) / float(height);
        const Rgba base = Rgba::Lerp(bottom, top, fy);
        for (int x = 0; x < width; ++x) {
            const float fx = float(x) / float(width);
            const float u = fx * kCells * 0.6f, v = fy * kCells * 0.6f;
            // A coarse and a finer layer whose weights add up to 1, so the sum stays within the
            // range of the grid values and the thresholds below keep their meaning.
            float c1 = Cloud(u, v, kCells, g1) * 0.65f + Cloud(u * 2.1f, v * 2.1f, kCells, g1) * 0.35f;
            float c2 = Cloud(u + 3.3f, v + 1.7f, kCells, g2) * 0.6f + Cloud(u * 2.3f, v * 2.3f, kCells, g2) * 0.4f;
            // Cuts away everything below the threshold, leaving separate clouds in clear sky. A
            // noise value of 0.7 gives 0.18 * 2.2 = 0.40, which then mixes in only about 9% of the
            // nebula colour.
            c1 = std::clamp((c1 - 0.52f) * 2.2f, 0.0f, 1.0f);
            c2 = std::clamp((c2 - 0.56f) * 2.2f, 0.0f, 1.0f);
            Rgba c = base;
            c = Rgba::Lerp(c, nebulaA, c1 * 0.22f);
            c = Rgba::Lerp(c, nebulaB, c2 * 0.16f);
            img->SetPixel(x, y - firstRow, c);
        }
    }
    // Stars: many faint pin-points, fewer bright ones with a soft glow.
    const int stars = width * height / 260;
    for (int i = 0; i < stars; ++i) {
        // A star's random numbers are all drawn before the band test below. Skipping stars outside
        // the band earlier would shift the sequence and change the ones that follow.
        const int x = rng.Range(0, width), y = rng.Range(0, height);
        const float b = rng.Value();
        // Cubing favours faint stars: b = 0.5 gives only 0.34, and b must pass about 0.93 to
        // exceed 0.85 and get the wider glow.
        const float bright = 0.25f + 0.75f * b * b * b;
        const Rgba tint = rng.Value() < 0.2f ? Rgba::Hex(0xBFD4FF) : rng.Value() < 0.15f ? Rgba::Hex(0xFFE2B8) : Rgba::White();
        const int r = bright > 0.85f ? 2 : 1;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                const int px = x + dx, py = y + dy - firstRow;
                if (px < 0 || py < 0 || px >= width || py >= rows) continue;
                const float d = std::sqrt(float(dx * dx + dy * dy));
                // Fades with distance from the centre: with r = 1 a side neighbour gets 0.375 of
                // the brightness and a corner about 0.12. The clamp matters for r = 2, where the
                // corners would go negative.
                const float w = std::clamp(bright * (1.0f - d / (r + 0.6f)), 0.0f, 1.0f);
                img->SetPixel(px, py, Rgba::Lerp(img->GetPixel(px, py), tint, w));
            }
    }
    img->Apply();
    return img;
}

GameObject* CreateStarfield(uint32_t seed) {
    GameObject* go = GameObject::Create("Starfield");
    go->transform.localPosition = {0, 0, 60};
    auto* sr = go->AddComponent<SpriteRenderer>();
    static std::shared_ptr<Image> image;
    // A sky of 512 x 1024 pixels over 70 x 140 world units (times the scale below) is
    // wider than any view at this distance; of its height, a camera at z = -10 with a
    // field of view of 50 degrees sees 65 units, so only the middle half is kept.
    if (!image) image = StarfieldImage(512, 1024, seed, 256, 512);
    // The 512 kept rows make 70 units, and the vertical scale of 1.05 makes that 73.5, a little
    // more than the 65 in view.
    sr->sprite = Shapes::SpriteOf(image, 512.0f / 70.0f);
    sr->sortingOrder = -100;
    go->transform.localScale = {2.1f, 1.05f, 1};
    return go;
}

GameObject* CreateHalo(GameObject* planet, const PlanetLook& look, float radius) {
    GameObject* go = GameObject::Create("Halo", planet);
    // Behind the planet, so the planet hides its middle.
    go->transform.localPosition = {0, 0, radius * 1.1f};
    auto* sr = go->AddComponent<SpriteRenderer>();
    static std::shared_ptr<Image> dot;
    if (!dot) dot = Shapes::SoftDot(256);
    // Makes the sprite 3.3 radii wide, so the glow reaches 1.65 radii from the centre and shows
    // beyond the planet's edge.
    sr->sprite = Shapes::SpriteOf(dot, 256.0f / (radius * 3.3f));
    sr->color = look.halo;
    sr->sortingOrder = -50;
    return go;
}

// Sets no scale: the mesh is measured in planet radii, so the caller must scale the ring to the
// planet's size, as CreatePlanetPreview does.
GameObject* CreateRing(GameObject* planet, const PlanetLook& look) {
    if (!look.ring.enabled) return nullptr;
    GameObject* go = GameObject::Create("Ring", planet);
    go->transform.localRotation = Quat::AngleAxis(look.ring.tilt, Vec3::Right()) * Quat::AngleAxis(12, Vec3::Forward());
    go->AddComponent<MeshFilter>()->mesh = PlanetRingMesh(look);
    auto m = Material::Create(Rgba::White(), Material::Shading::Unlit);
    m->blend = Material::Blend::Transparent;
    m->mainTexture = PlanetRingTexture(look);
    m->color = Rgba{1, 1, 1, 0.95f};
    auto* mr = go->AddComponent<MeshRenderer>();
    mr->material = m;
    mr->sortingOrder = 5;
    return go;
}

GameObject* CreateCore(GameObject* planet, const PlanetLook& look, float radius) {
    GameObject* go = GameObject::Create("Core", planet);
    // One percent larger than the radius of the parts' floors, so the two surfaces do not
    // coincide.
    go->AddComponent<MeshFilter>()->mesh = Primitives::Sphere(radius * kPlanetCoreRadius * 1.01f, 40, 20);
    go->AddComponent<MeshRenderer>()->material = Material::Create(look.core, Material::Shading::Unlit);
    return go;
}

GameObject* CreatePlanetPreview(const PlanetLook& look, const std::string& name, float radius) {
    GameObject* root = GameObject::Create(name);
    GameObject* body = GameObject::Create("Body", root);
    // Only the body is scaled. CreateHalo already works with the real radius, so scaling the root
    // would enlarge the halo twice.
    body->transform.localScale = {radius, radius, radius};
    body->AddComponent<MeshFilter>();
    body->AddComponent<PlanetPreviewMeshWhileShown>()->look = look;
    body->AddComponent<MeshRenderer>()->material = PlanetMaterial(look);
    // The spin sits on the body, so halo and ring do not turn with it.
    body->AddComponent<PlanetSpin>()->degreesPerSecond = 14;
    CreateHalo(root, look, radius);
    if (GameObject* ring = CreateRing(root, look)) ring->transform.localScale = {radius, radius, radius};
    return root;
}

void PlanetPreviewMeshWhileShown::OnEnable() {
    // Does nothing without a MeshFilter, and keeps a mesh that is already there. After OnDisable
    // has dropped it, the mesh is built anew from look.
    if (auto* mf = gameObject()->GetComponent<MeshFilter>(); mf && !mf->mesh) mf->mesh = PlanetPreviewMesh(look);
}

void PlanetPreviewMeshWhileShown::OnDisable() {
    if (auto* mf = gameObject()->GetComponent<MeshFilter>()) mf->mesh.reset();
}

void PlanetSpin::Update() {
    Transform& t = transform();
    // Scaled by frame time, so the speed does not depend on the frame rate: 14 degrees a second is
    // about 0.23 at 60 frames. Normalizing stops rounding errors from piling up over many frames.
    t.localRotation = (Quat::AngleAxis(degreesPerSecond * Time::deltaTime(), axis) * t.localRotation).Normalized();
}

}  // namespace sandsmash
