// Planet geometry made in code: a sphere of radius 1 with noise relief, cut
// into parts by a Voronoi split of its surface (seeds spread evenly by a
// jittered golden-angle spiral). Each part is a solid wedge from the surface
// down to the core: its relief on top, walls along its borders and a floor at
// the core's radius, drawn flat-shaded and pulled slightly apart from its
// neighbours so the cracks show. Texture coordinates index the planet's
// palette (PlanetPalette): u < 0.25 is the inside by depth, u >= 0.25 the
// surface by height; v is the latitude (swirled for banded planets).
#pragma once

#include <memory>
#include <vector>

#include "common/Vec.h"
#include "engine/render/Image.h"
#include "engine/render/Mesh.h"
#include "planetsmash/PlanetLook.h"

namespace sandsmash {

inline constexpr int kPlanetPartCount = 198;
inline constexpr float kPlanetCoreRadius = 0.58f;  // of the planet's radius

struct PlanetPart {
    Vec3 center;                 // on the surface, in planet space (radius 1)
    std::shared_ptr<Mesh> mesh;      // vertices relative to center
    std::shared_ptr<Mesh> collider;  // the same shape without its floor: fewer triangles for rays
};

struct PlanetGeometry {
    std::vector<PlanetPart> parts;
};

// `parts` seeds (at most a few hundred); every seed owns at least one face.
PlanetGeometry BuildPlanetGeometry(const PlanetLook& look, int parts = kPlanetPartCount);
// The palette the part meshes' texture coordinates read: 128 x 64.
std::shared_ptr<Image> PlanetPalette(const PlanetLook& look);
// The planet's one shared material (lit, the palette as its texture).
std::shared_ptr<Material> PlanetMaterial(const PlanetLook& look);
// The whole surface as one mesh (previews), radius 1.
std::shared_ptr<Mesh> PlanetPreviewMesh(const PlanetLook& look);
// A flat ring in the xz plane between the look's radii, banded along its radius.
std::shared_ptr<Mesh> PlanetRingMesh(const PlanetLook& look);
std::shared_ptr<Image> PlanetRingTexture(const PlanetLook& look);

}  // namespace sandsmash
