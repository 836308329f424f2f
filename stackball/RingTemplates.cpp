/*
 * Turns a description of the ring themes into the object templates that LevelSpawner stacks. Load
 * reads the description from a file and has Parse check it, falling back to BuiltIn on a failure.
 * RegisterRingTemplates then asks DeadlyAt which segments kill at the given level, has PartMesh
 * build each segment and registers one template per variant, plus the finishing platform.
 * Registration has to come before the spawner instantiates anything, and the order of the returned
 * names matters, because the spawner finds a theme by its index.
 */
#include "stackball/RingTemplates.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/FileRead.h"
#include "engine/core/Limits.h"
#include "engine/core/Log.h"
#include "engine/physics3d/Physics3D.h"
#include "engine/render/Mesh.h"
#include "engine/render/Primitives.h"
#include "stackball/Player.h"

namespace sandsmash {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kPartMass = 8.0f;
constexpr int kMaxLevel = 1000000;

struct ShapeName {
    const char* name;
    RingShape shape;
};
// Parse matches these names exactly, case included. Its two error messages spell the list out by
// hand, so a new shape has to be added there as well.
constexpr ShapeName kShapes[] = {{"disc", RingShape::Disc},
                                 {"petal", RingShape::Petal},
                                 {"hexagon", RingShape::Hexagon},
                                 {"cylinder", RingShape::Cylinder},
                                 {"spike", RingShape::Spike}};

// Outer edge of the ring at angle `a` (radians), `t` in [0, 1] along the segment.
float OuterRadius(RingShape shape, float R, float a, float t) {
    switch (shape) {
        case RingShape::Disc: return R;
        // Bulges along the segment: 0.8 R at both ends and the full R in the middle.
        case RingShape::Petal: return R * (0.8f + 0.2f * std::sin(kPi * t));
        case RingShape::Hexagon: {
            const float sixth = kPi / 3;
            // Folds the angle to within 30 degrees of the middle of its side. At 60 degrees, a
            // corner, local is -30 and the radius comes out as R. At 90 degrees, mid-side, local
            // is 0 and the radius is R × cos 30, about 0.87 R.
            float local = a - sixth * std::floor(a / sixth) - sixth * 0.5f;
            return R * std::cos(sixth * 0.5f) / std::cos(local);
        }
        case RingShape::Cylinder: return R * 0.94f;
        // A straight-sided point: 0.78 R at both ends of the segment, rising to R at t = 0.5.
        case RingShape::Spike: return R * (0.78f + 0.22f * (1 - std::fabs(2 * t - 1)));
    }
    return R;
}

// Curved outlines get wall normals blended across steps. Hexagon and spike keep one normal per
// step, so that their edges look sharp.
bool Smooth(RingShape s) { return s == RingShape::Disc || s == RingShape::Petal || s == RingShape::Cylinder; }

}  // namespace

namespace RingData {

RingSet BuiltIn() {
    RingSet set;
    auto theme = [](const char* name, RingShape shape, float height, std::vector<RingVariant> v) {
        return RingTheme{name, shape, height, std::move(v)};
    };
    // Each variant lists its segment count, its deadly segments and the level from which each one
    // is deadly. The first disc has 12 segments, of which segment 3 kills from level 4 and segment
    // 4 from level 12. An empty last list makes them deadly at every level. The five themes of
    // four variants match the spawner's 4t + k indexing.
    set.themes = {
        theme("Discs", RingShape::Disc, 0.2f,
              {{12, {3, 4}, {4, 12}}, {12, {3, 4, 2}, {3, 7, 14}}, {12, {3, 4, 2, 5}, {}}, {12, {3, 4, 2, 5, 1}, {}}}),
        theme("Petals", RingShape::Petal, 0.2f,
              {{8, {2}, {5}}, {8, {2, 3}, {4, 10}}, {8, {2, 3, 1}, {}}, {8, {2, 3, 1, 4}, {}}}),
        theme("Hexagons", RingShape::Hexagon, 0.22f,
              {{12, {0, 1}, {4, 12}}, {12, {0, 1, 11}, {3, 8, 15}}, {12, {0, 1, 11, 2}, {}}, {12, {0, 1, 11, 2, 10}, {}}}),
        theme("Columns", RingShape::Cylinder, 0.3f,
              {{10, {6, 7}, {4, 13}}, {10, {6, 7, 5}, {3, 8, 16}}, {10, {6, 7, 5, 8}, {}}, {10, {6, 7, 5, 8, 4}, {}}}),
        theme("Stars", RingShape::Spike, 0.2f,
              {{10, {1, 2}, {5, 12}}, {10, {1, 2, 0}, {3, 9, 15}}, {10, {1, 2, 0, 3}, {}}, {10, {1, 2, 0, 3, 9}, {}}}),
    };
    return set;
}

std::string DefaultPath() {
#ifdef SANDSMASH_ASSET_DIR
    // A build that defines the asset directory uses it. Otherwise the path is relative to the
    // working directory.
    return std::string(SANDSMASH_ASSET_DIR) + "/stackball/rings.json";
#else
    return "assets/stackball/rings.json";
#endif
}

// Stops at the first problem and names the field in `error`. `out` is written only after
// everything has passed, so a failed parse leaves the caller's set as it was.
bool Parse(const std::string& text, RingSet& out, std::string& error) {
    // With exceptions turned off, bad syntax comes back as a discarded value, which is tested
    // next.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        error = "not valid JSON";
        return false;
    }
    if (!j.is_object()) {
        error = "the top level is not an object";
        return false;
    }
    RingSet set;
    auto number = [&](const nlohmann::json& obj, const char* key, const std::string& field, float lo, float hi,
                      float& value) {
        if (!obj.contains(key)) return true;  // keeps the default
        const auto& v = obj[key];
        if (!v.is_number() || !(v.get<double>() >= lo && v.get<double>() <= hi)) {
            // std::to_string prints six decimals, so the cut to four characters turns "0.050000"
            // into "0.05" and "10.000000" into "10.0".
            error = field + ": expected a number in [" + std::to_string(lo).substr(0, 4) + ", " +
                    std::to_string(hi).substr(0, 4) + "]";
            return false;
        }
        value = v.get<float>();
        return true;
    };
    if (!number(j, "innerRadius", "innerRadius", 0.1f, 3, set.innerRadius)) return false;
    if (!number(j, "outerRadius", "outerRadius", 0.2f, 4, set.outerRadius)) return false;
    if (!number(j, "gapDegrees", "gapDegrees", 0, 10, set.gapDegrees)) return false;
    // Compared after both are read, because either may still be the default. It keeps the ring
    // from having no width or turning inside out.
    if (set.outerRadius <= set.innerRadius + 0.1f) {
        error = "outerRadius: must be at least 0.1 more than innerRadius";
        return false;
    }
    // The count is fixed because the spawner draws one of five themes and expects 20 names.
    if (!j.contains("themes") || !j["themes"].is_array() || j["themes"].size() != 5) {
        error = "themes: expected an array of 5 themes";
        return false;
    }
    for (size_t t = 0; t < 5; ++t) {
        const auto& jt = j["themes"][t];
        const std::string tf = "themes[" + std::to_string(t) + "]";
        if (!jt.is_object()) {
            error = tf + ": expected an object";
            return false;
        }
        RingTheme theme;
        // A missing name, or one that is not a string, is no error: the third theme would become
        // "Theme2".
        theme.name = jt.contains("name") && jt["name"].is_string() ? jt["name"].get<std::string>()
                                                                    : "Theme" + std::to_string(t);
        if (!jt.contains("shape") || !jt["shape"].is_string()) {
            error = tf + ".shape: expected one of disc, petal, hexagon, cylinder, spike";
            return false;
        }
        const std::string shape = jt["shape"].get<std::string>();
        auto found = std::find_if(std::begin(kShapes), std::end(kShapes),
                                  [&](const ShapeName& s) { return shape == s.name; });
        if (found == std::end(kShapes)) {
            error = tf + ".shape: \"" + shape + "\" is not one of disc, petal, hexagon, cylinder, spike";
            return false;
        }
        theme.shape = found->shape;
        if (!number(jt, "height", tf + ".height", 0.05f, 0.45f, theme.height)) return false;
        if (!jt.contains("variants") || !jt["variants"].is_array() || jt["variants"].size() != 4) {
            error = tf + ".variants: expected an array of 4 variants";
            return false;
        }
        for (size_t v = 0; v < 4; ++v) {
            const auto& jv = jt["variants"][v];
            const std::string vf = tf + ".variants[" + std::to_string(v) + "]";
            // The type tests stand before the reads, since get<int> throws on a value that is not
            // a number.
            if (!jv.is_object() || !jv.contains("segments") || !jv["segments"].is_number_integer() ||
                jv["segments"].get<int>() < 3 || jv["segments"].get<int>() > 24) {
                error = vf + ".segments: expected a whole number from 3 to 24";
                return false;
            }
            RingVariant variant;
            variant.segments = jv["segments"].get<int>();
            if (!jv.contains("deadly") || !jv["deadly"].is_array()) {
                error = vf + ".deadly: expected an array of segment numbers";
                return false;
            }
            // Counted before its entries are read.
            if (int64_t(jv["deadly"].size()) >= variant.segments) {
                error = vf + ".deadly: at least one segment must be breakable";
                return false;
            }
            for (size_t d = 0; d < jv["deadly"].size(); ++d) {
                const auto& jd = jv["deadly"][d];
                const std::string df = vf + ".deadly[" + std::to_string(d) + "]";
                // Segments count from 0, so a ring of 12 accepts 0 to 11. A repeated number passes
                // and marks the same segment again, though it counts twice against the limit
                // above.
                if (!jd.is_number_integer() || jd.get<int>() < 0 || jd.get<int>() >= variant.segments) {
                    error = df + ": expected a segment number from 0 to " + std::to_string(variant.segments - 1);
                    return false;
                }
                variant.deadly.push_back(jd.get<int>());
            }
            // Runs parallel to the deadly list: entry d is the level for deadly segment d, hence
            // the equal lengths. Without the key the segments are deadly at every level.
            if (jv.contains("from")) {
                const auto& jf = jv["from"];
                if (!jf.is_array() || jf.size() != variant.deadly.size()) {
                    error = vf + ".from: expected an array of levels, one per deadly segment";
                    return false;
                }
                for (size_t d = 0; d < jf.size(); ++d) {
                    // Read as long long so that a level too large for an int is compared at its
                    // real size and refused before the narrowing below.
                    if (!jf[d].is_number_integer() || jf[d].get<long long>() < 1 || jf[d].get<long long>() > kMaxLevel) {
                        error = vf + ".from[" + std::to_string(d) + "]: expected a level from 1 to " +
                                std::to_string(kMaxLevel);
                        return false;
                    }
                    variant.from.push_back(jf[d].get<int>());
                }
            }
            if (int(variant.deadly.size()) >= variant.segments) {
                error = vf + ".deadly: at least one segment must be breakable";
                return false;
            }
            theme.variants.push_back(std::move(variant));
        }
        set.themes.push_back(std::move(theme));
    }
    out = std::move(set);
    return true;
}

// Gives a usable set in each case: a file that cannot be read or does not pass Parse is logged and
// replaced as a whole by the built-in rings, not merged with them.
RingSet Load(const std::string& path) {
    std::string text, error;
    if (!ReadDataFile(path, limits::kMaxDataFileBytes, text, error)) {
        if (error == "cannot be read") Log::Error("StackBall: cannot read %s; using the built-in rings", path.c_str());
        else Log::Error("StackBall: %s: %s; using the built-in rings", path.c_str(), error.c_str());
        return BuiltIn();
    }
    RingSet set;
    if (!Parse(text, set, error)) {
        Log::Error("StackBall: %s: %s; using the built-in rings", path.c_str(), error.c_str());
        return BuiltIn();
    }
    return set;
}

// For segments {3, 4} with levels {4, 12}, level 3 gives none, level 4 gives {3} and level 12
// gives both. A segment without a level entry is deadly from the start.
std::vector<int> DeadlyAt(const RingVariant& variant, int level) {
    std::vector<int> dark;
    for (size_t d = 0; d < variant.deadly.size(); ++d)
        if (d >= variant.from.size() || variant.from[d] <= level) dark.push_back(variant.deadly[d]);
    return dark;
}

std::shared_ptr<Mesh> PartMesh(const RingSet& set, const RingTheme& theme, int segment, int segments) {
    const float span = 2 * kPi / float(segments);
    const float gap = set.gapDegrees * kPi / 180;
    // Half the gap is cut from each end. With 12 segments and a 3 degree gap, segment 0 runs from
    // 1.5 to 28.5 degrees. The limits in Parse, 24 segments and 10 degrees, still leave 15 - 10 =
    // 5 degrees, so a1 stays above a0 and the division by their difference below holds.
    const float a0 = span * float(segment) + gap * 0.5f, a1 = span * float(segment + 1) - gap * 0.5f;
    // Angles along the segment: even steps, plus the corners of a hexagon.
    std::vector<float> angles;
    // Steps of at most 4 degrees keep the curve round: 27 degrees take 7 steps. The minimum is 2,
    // so a middle angle exists for the petal and spike peaks.
    const int steps = std::max(2, int(std::ceil((a1 - a0) / (4 * kPi / 180))));
    for (int k = 0; k <= steps; ++k) angles.push_back(a0 + (a1 - a0) * float(k) / float(steps));
    if (theme.shape == RingShape::Hexagon) {
        // Hexagon sides are straight, so the two ends and the corners between them are enough.
        angles = {a0, a1};
        for (int c = 0; c < 12; ++c) {
            float corner = float(c) * kPi / 3;
            // The margin leaves out a corner that falls on an end, which would give a slice of no
            // width and a normal of zero length.
            if (corner > a0 + 1e-4f && corner < a1 - 1e-4f) angles.push_back(corner);
        }
        // The corners were appended after both ends, and the slices below need rising angles.
        std::sort(angles.begin(), angles.end());
    }
    const float h = theme.height, rin = set.innerRadius;
    const size_t n = angles.size();
    std::vector<Vec3> outer(n), inner(n);
    for (size_t k = 0; k < n; ++k) {
        float a = angles[k];
        float t = (a - a0) / (a1 - a0);
        float r = OuterRadius(theme.shape, set.outerRadius, a, t);
        outer[k] = {std::cos(a) * r, 0, std::sin(a) * r};
        inner[k] = {std::cos(a) * rin, 0, std::sin(a) * rin};
    }
    std::vector<Vec3> v, nrm;
    std::vector<int> tri;
    // Adds four new vertices per face, so neighbouring faces can have different normals at the
    // same point. The corners must go round the face in order, since the two triangles are 0-1-2
    // and 0-2-3.
    auto quad = [&](Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, Vec3 n0, Vec3 n1, Vec3 n2, Vec3 n3) {
        int b = int(v.size());
        v.insert(v.end(), {p0, p1, p2, p3});
        nrm.insert(nrm.end(), {n0, n1, n2, n3});
        tri.insert(tri.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    };
    // The top lies at y = 0 and the bottom at -h, so a ring hangs down from its origin.
    const Vec3 up{0, 1, 0}, down{0, -1, 0}, dh{0, -h, 0};
    auto wallNormal = [&](size_t k) {
        // The direction along the wall is taken from the neighbours on both sides, or from one
        // side at the ends. Two slices that share an angle therefore get the same normal there and
        // the wall shades smoothly.
        Vec3 prev = outer[k == 0 ? 0 : k - 1], next = outer[k + 1 < n ? k + 1 : n - 1];
        Vec3 tan = next - prev;
        Vec3 out{tan.z, 0, -tan.x};
        // The perpendicular may point either way. The sign of its product with the outward point
        // picks the outer side.
        if (Vec3::Dot(out, outer[k]) < 0) out = -out;
        return out.Normalized();
    };
    // Each slice between two angles adds a top, a bottom, an outer wall and an inner wall.
    for (size_t k = 0; k + 1 < n; ++k) {
        quad(inner[k], outer[k], outer[k + 1], inner[k + 1], up, up, up, up);
        quad(inner[k] + dh, inner[k + 1] + dh, outer[k + 1] + dh, outer[k] + dh, down, down, down, down);
        Vec3 n0, n1;
        if (Smooth(theme.shape)) {
            n0 = wallNormal(k);
            n1 = wallNormal(k + 1);
        } else {
            Vec3 e = outer[k + 1] - outer[k];
            n0 = n1 = Vec3{e.z, 0, -e.x}.Normalized();
            if (Vec3::Dot(n0, outer[k]) < 0) n0 = n1 = -n0;
        }
        quad(outer[k], outer[k] + dh, outer[k + 1] + dh, outer[k + 1], n0, n0, n1, n1);
        // The inner wall is a circle in all shapes, so its normals simply point back at the axis.
        Vec3 i0 = -inner[k].Normalized(), i1 = -inner[k + 1].Normalized();
        quad(inner[k], inner[k + 1], inner[k + 1] + dh, inner[k] + dh, i0, i1, i1, i0);
    }
    // The caps that close both ends face away from the segment. At a0 = 0 the first normal is (0,
    // 0, -1), while the segment extends towards +z.
    Vec3 c0{std::sin(a0), 0, -std::cos(a0)}, c1{-std::sin(a1), 0, std::cos(a1)};
    quad(inner[0], inner[0] + dh, outer[0] + dh, outer[0], c0, c0, c0, c0);
    quad(inner[n - 1], outer[n - 1], outer[n - 1] + dh, inner[n - 1] + dh, c1, c1, c1, c1);
    auto mesh = std::make_shared<Mesh>();
    mesh->name = theme.name + "Part" + std::to_string(segment);
    mesh->SetVertices(std::move(v));
    mesh->SetNormals(std::move(nrm));
    mesh->SetTriangles(std::move(tri));
    return mesh;
}

}  // namespace RingData

// Names come back theme by theme, variant by variant, so with four variants each, theme 2 variant
// 1 is at index 9. The level is applied here once: the templates keep their deadly segments until
// they are registered again.
std::vector<std::string> RegisterRingTemplates(const RingSet& set, const RingMaterials& materials, int level) {
    Engine* engine = Engine::Current();
    std::vector<std::string> names;
    for (size_t t = 0; t < set.themes.size(); ++t) {
        const RingTheme& theme = set.themes[t];
        for (size_t vi = 0; vi < theme.variants.size(); ++vi) {
            const RingVariant& variant = theme.variants[vi];
            struct Part {
                std::shared_ptr<Mesh> mesh;
                bool deadly;
            };
            std::vector<Part> parts;
            const std::vector<int> dark = RingData::DeadlyAt(variant, level);
            for (int s = 0; s < variant.segments; ++s) {
                bool deadly = std::find(dark.begin(), dark.end(), s) != dark.end();
                // Meshes are built once per template and shared by the rings made from it.
                parts.push_back({RingData::PartMesh(set, theme, s, variant.segments), deadly});
            }
            std::string name = "Ring" + theme.name + std::to_string(vi);
            // The builder runs later, when a ring is instantiated, so it holds its own copies of
            // the part list and the materials. The shared pointers in them keep the meshes alive.
            engine->RegisterTemplate(name, [parts, materials](GameObject& ring) {
                auto* controller = ring.AddComponent<StackController>();
                for (size_t k = 0; k < parts.size(); ++k) {
                    GameObject* go = GameObject::Create("Part" + std::to_string(k), &ring);
                    // Player decides by these tags what a hit does: "plane" kills and "enemy"
                    // breaks.
                    go->tag = parts[k].deadly ? "plane" : "enemy";
                    go->AddComponent<MeshFilter>()->mesh = parts[k].mesh;
                    go->AddComponent<MeshRenderer>()->material = parts[k].deadly ? materials.deadly : materials.plate;
                    auto* col = go->AddComponent<MeshCollider>();
                    col->sharedMesh = parts[k].mesh;
                    // Each segment has its own hull. A single hull around the ring would close the
                    // hole in the middle.
                    col->convex = true;
                    col->friction = 0;
                    auto* rb = go->AddComponent<Rigidbody>();
                    // Holds the part in place on the turning column until Shatter releases it.
                    rb->SetKinematic(true);
                    rb->SetMass(kPartMass);
                    // Added after the body, renderer and collider, which its Awake looks up.
                    // ShatterAllParts reaches the parts through this list.
                    controller->stackPartControlls.push_back(go->AddComponent<StackPartController>());
                }
            });
            names.push_back(name);
        }
    }

    // The finishing platform: a wide disc with a bright rim, tagged "Finish".
    const float radius = set.outerRadius + 0.1f;
    auto disc = Primitives::Cylinder(radius, 0.3f, 48);
    // The rim starts 0.12 inside the disc's edge and reaches 0.02 past it.
    auto rim = Primitives::RingSector(radius - 0.12f, radius + 0.02f, 0.06f, 0, 360, 48);
    // CameraFollow searches for "win(Clone)", so this name has to change together with it.
    engine->RegisterTemplate("win", [disc, rim, radius, materials](GameObject& win) {
        win.tag = "Finish";
        auto* box = win.AddComponent<BoxCollider>();
        box->size = {2 * radius, 0.3f, 2 * radius};
        // Lowered by half its thickness, the box has its upper face at y = 0, the template's
        // origin, where the ball lands. The disc below is moved by the same amount.
        box->center = {0, -0.15f, 0};
        box->friction = 0;
        GameObject* body = GameObject::Create("Disc", &win);
        body->transform.localPosition = {0, -0.15f, 0};
        body->AddComponent<MeshFilter>()->mesh = disc;
        body->AddComponent<MeshRenderer>()->material = materials.platform;
        GameObject* edge = GameObject::Create("Rim", &win);
        edge->transform.localPosition = {0, 0.0f, 0};
        edge->AddComponent<MeshFilter>()->mesh = rim;
        edge->AddComponent<MeshRenderer>()->material = materials.platformRim;
    });
    return names;
}

}  // namespace sandsmash
