// The looks both planet-smash screens share: the star-field backdrop, a
// planet's halo and ring, its glowing core, and a slow idle spin.
#pragma once

#include <memory>

#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/render/Image.h"
#include "planetsmash/PlanetLook.h"

namespace sandsmash {

class GameObject;

// A dark sky with faint nebulae and stars of many sizes, made once per seed; with
// `firstRow` and `rows`, only that band of its rows (the same pixels).
std::shared_ptr<Image> StarfieldImage(int width, int height, uint32_t seed, int firstRow = 0, int rows = -1);
// A big sprite far behind the origin that fills any view of a camera at z = -10.
GameObject* CreateStarfield(uint32_t seed);
// The soft glow behind a planet of radius `radius` (a child of `planet`).
GameObject* CreateHalo(GameObject* planet, const PlanetLook& look, float radius);
// The ring of a ringed planet, as a child (null when the look has none).
GameObject* CreateRing(GameObject* planet, const PlanetLook& look);
// The molten core inside the parts, as a child.
GameObject* CreateCore(GameObject* planet, const PlanetLook& look, float radius);
// The whole planet in one mesh with halo and ring: for the selection screen.
GameObject* CreatePlanetPreview(const PlanetLook& look, const std::string& name, float radius);

// Turns the object about a tilted axis, a few degrees a second.
class PlanetSpin : public Component {
public:
    float degreesPerSecond = 9;
    Vec3 axis{0.18f, 1, -0.1f};

    void Update() override;
    const char* TypeName() const override { return "PlanetSpin"; }
};

// The preview's mesh exists only while its planet is shown: the selection
// screen holds seven planets of 15 360 vertices each and shows one at a time.
class PlanetPreviewMeshWhileShown : public Component {
public:
    PlanetLook look;

    void OnEnable() override;
    void OnDisable() override;
    const char* TypeName() const override { return "PlanetPreviewMeshWhileShown"; }
};

}  // namespace sandsmash
