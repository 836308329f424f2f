// Turns city descriptions into shapes: a building's convex parts and surface
// look (for its mesh and for the shattering), the facade pictures with their
// window patterns, and the ground, streets, water, trees and sky.
#pragma once

#include <memory>
#include <vector>

#include "citysmash/CityArea.h"
#include "engine/fracture/Fracture.h"
#include "engine/fracture/PieceMesh.h"
#include "engine/render/Image.h"
#include "engine/render/Mesh.h"

namespace sandsmash {

class GameObject;

enum class FacadeStyle { Glass, Office, Brick, House, Church, Plain };

struct BuildingShape {
    std::vector<fracture::ConvexPart> parts;  // building space: origin at the footprint's centre on the ground
    fracture::SurfaceLook look;
    FacadeStyle style = FacadeStyle::Office;
    float height = 0;                         // top of the highest part
};

BuildingShape ShapeOf(const BuildingPlan& plan);
FacadeStyle StyleOf(BuildingKind kind);

// The window picture of a style: a grid of kFacadeTiles x kFacadeTiles windows
// on white wall (the building's colour tints it), shared per style.
constexpr int kFacadeTiles = 4;
std::shared_ptr<Image> FacadeImage(FacadeStyle style);
// A lit, slightly glossy material drawing the style's picture.
std::shared_ptr<Material> FacadeMaterial(FacadeStyle style);

// The unbroken building's mesh (all parts, flat faces).
std::shared_ptr<Mesh> BuildingMesh(const BuildingShape& shape);

// Looking from `from` towards `to` (the camera's forward is +z).
Quat LookRotation(Vec3 forward);

// Ground, streets with lane marks, water, trees and the sky dome, under `root`.
void BuildScenery(const CityAreaPlan& area, GameObject* root);

}  // namespace sandsmash
