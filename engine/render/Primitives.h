// Ready-made meshes (centred at the origin, normals and uvs set).
#pragma once

#include <memory>

#include "engine/render/Mesh.h"

namespace sandsmash::Primitives {

std::shared_ptr<Mesh> Quad(float width = 1, float height = 1);  // in the xy plane, facing -z
std::shared_ptr<Mesh> Cube(float size = 1);
std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 32, int rings = 16);
std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 1, int segments = 32);
// A slice of a thick ring around the y axis (stack towers, gauges): from
// startDegrees to endDegrees, between the two radii, height tall.
std::shared_ptr<Mesh> RingSector(float innerRadius, float outerRadius, float height, float startDegrees,
                                 float endDegrees, int segments = 24);

}  // namespace sandsmash::Primitives
