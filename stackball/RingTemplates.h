// The rings of the towers, as data: a small JSON description of five themes of
// four variants each (segments, deadly segments, outline shape, height) that is
// turned into part meshes and registered as the 20 ring templates, plus the
// finishing platform "win". A variant's deadly segments may each turn dark
// only from a given level on, so the templates of one scene load are those of
// the level it plays. A malformed description gives one error line naming the
// file and the field, and the built-in description is used.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/Color.h"

namespace sandsmash {

class Material;
class Mesh;

enum class RingShape { Disc, Petal, Hexagon, Cylinder, Spike };

struct RingVariant {
    int segments = 8;
    std::vector<int> deadly;
    // The level from which each deadly segment is dark (same length as deadly);
    // empty: all of them on every level.
    std::vector<int> from;
};

struct RingTheme {
    std::string name;
    RingShape shape = RingShape::Disc;
    float height = 0.2f;
    std::vector<RingVariant> variants;  // exactly 4
};

struct RingSet {
    float innerRadius = 0.52f;
    float outerRadius = 1.55f;
    float gapDegrees = 0.8f;
    std::vector<RingTheme> themes;  // exactly 5
};

namespace RingData {
RingSet BuiltIn();
// Parses a description; on failure returns false and sets `error` to
// "<field>: <what is wrong>".
bool Parse(const std::string& text, RingSet& out, std::string& error);
// Reads the file; any failure logs one error line and gives the built-in set.
RingSet Load(const std::string& path);
std::string DefaultPath();
// The segments of `variant` that are deadly on `level`.
std::vector<int> DeadlyAt(const RingVariant& variant, int level);

// One part of a ring: the sector `segment` of `segments`, top face at y = 0.
std::shared_ptr<Mesh> PartMesh(const RingSet& set, const RingTheme& theme, int segment, int segments);
}  // namespace RingData

struct RingMaterials {
    std::shared_ptr<Material> plate;   // breakable parts ("enemy")
    std::shared_ptr<Material> deadly;  // deadly parts ("plane")
    std::shared_ptr<Material> platform;
    std::shared_ptr<Material> platformRim;
};

// Registers "Ring<theme><variant>" for every theme and variant, as they are on
// `level`, and "win", and returns the 20 ring template names in theme-major order.
std::vector<std::string> RegisterRingTemplates(const RingSet& set, const RingMaterials& materials, int level);

}  // namespace sandsmash
