// Planets made in code: the part split, the wedge shape of the parts, the
// palette, and the planet descriptions with their error lines.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <fstream>
#include <map>

#include "engine/core/Limits.h"
#include "engine/render/Primitives.h"
#include "planetsmash/PlanetLook.h"
#include "planetsmash/PlanetMesh.h"
#include "planetsmash/PlanetVisuals.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

class PlanetMeshTest : public testing::EngineTest {};

TEST_F(PlanetMeshTest, TheSphereSplitsIntoEvenSolidPartsWithCracksBetween) {
    const PlanetLook look = ShippedPlanets().front();
    const PlanetGeometry g = BuildPlanetGeometry(look);
    ASSERT_EQ(g.parts.size(), 198u);
    size_t smallest = 1u << 30, largest = 0;
    for (const PlanetPart& p : g.parts) {
        ASSERT_TRUE(p.mesh);
        const auto& v = p.mesh->vertices();
        ASSERT_EQ(v.size() % 3, 0u);
        ASSERT_EQ(p.mesh->triangles().size(), v.size());
        ASSERT_EQ(p.mesh->uv().size(), v.size());
        smallest = std::min(smallest, v.size());
        largest = std::max(largest, v.size());
        // The part reaches from the relief down to the core, around its own centre.
        const float centerRadius = p.center.Length();
        EXPECT_NEAR(centerRadius, 1.0f, look.relief + 0.05f);
        float lo = 10, hi = 0;
        for (Vec3 local : v) {
            const float r = (local + p.center).Length();
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
        EXPECT_NEAR(lo, kPlanetCoreRadius, 0.02f);
        EXPECT_GT(hi, 0.95f);
        EXPECT_LT(hi, 1 + look.relief);
    }
    // Sizes stay within a small range: no slivers, no giants.
    EXPECT_GT(smallest * 4, largest) << smallest << " vs " << largest;

    // Neighbouring parts do not touch: every part is pulled toward its own axis.
    const PlanetPart& a = g.parts[0];
    for (const PlanetPart& b : g.parts) {
        if (&a == &b) continue;
        for (Vec3 pa : a.mesh->vertices())
            for (Vec3 pb : b.mesh->vertices()) ASSERT_GT(Vec3::Distance(pa + a.center, pb + b.center), 1e-4f);
    }
}

// The planet's material skips faces turned away from the camera, which is only
// right for closed meshes wound as the primitives are: every edge is met as often
// one way as the other (twice each where a part touches itself at a corner) and
// the winding normals cross(b - a, c - a) point inward (a negative signed volume,
// as for Primitives::Cube).
::testing::AssertionResult ClosedAndWoundLikeThePrimitives(const Mesh& mesh) {
    const auto& v = mesh.vertices();
    const auto& t = mesh.triangles();
    // Corners shared by faces are computed the same way, so they match exactly.
    auto key = [&](int i) { return std::array<float, 3>{v[size_t(i)].x, v[size_t(i)].y, v[size_t(i)].z}; };
    std::map<std::pair<std::array<float, 3>, std::array<float, 3>>, int> edges;
    double volume = 0;
    for (size_t k = 0; k + 2 < t.size(); k += 3) {
        for (int e = 0; e < 3; ++e) ++edges[{key(t[k + e]), key(t[k + (e + 1) % 3])}];
        const Vec3 a = v[size_t(t[k])], b = v[size_t(t[k + 1])], c = v[size_t(t[k + 2])];
        volume += Vec3::Dot(a, Vec3::Cross(b, c)) / 6.0;
    }
    for (const auto& [edge, count] : edges) {
        auto back = edges.find({edge.second, edge.first});
        if (back == edges.end() || back->second != count)
            return ::testing::AssertionFailure() << "an edge is met " << count << " times one way and "
                                                 << (back == edges.end() ? 0 : back->second) << " the other";
    }
    if (volume >= 0) return ::testing::AssertionFailure() << "wound inside out (signed volume " << volume << ")";
    return ::testing::AssertionSuccess();
}

TEST_F(PlanetMeshTest, PartsAndPreviewsAreClosedAndWoundLikeThePrimitives) {
    ASSERT_TRUE(ClosedAndWoundLikeThePrimitives(*Primitives::Cube(1)));
    for (const PlanetLook& look : ShippedPlanets()) {
        const PlanetGeometry g = BuildPlanetGeometry(look);
        for (size_t i = 0; i < g.parts.size(); ++i)
            ASSERT_TRUE(ClosedAndWoundLikeThePrimitives(*g.parts[i].mesh)) << look.name << " part " << i;
        EXPECT_TRUE(ClosedAndWoundLikeThePrimitives(*PlanetPreviewMesh(look))) << look.name;
        EXPECT_TRUE(PlanetMaterial(look)->cullBackFaces);
    }
}

// The sky keeps only the band of rows a camera sees: the same pixels as those
// rows of the whole sky, stars crossing the band's edges included.
TEST_F(PlanetMeshTest, AStarfieldBandIsTheSameRowsOfTheWholeSky) {
    const auto whole = StarfieldImage(128, 256, 0x5747u);
    const auto band = StarfieldImage(128, 256, 0x5747u, 64, 128);
    ASSERT_EQ(band->width(), 128);
    ASSERT_EQ(band->height(), 128);
    int stars = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const Rgba8 a = whole->GetPixel32(x, y + 64), b = band->GetPixel32(x, y);
            ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << x << ", " << y;
            if (a.r > 150) ++stars;
        }
    EXPECT_GT(stars, 20);
}

TEST_F(PlanetMeshTest, TheSameLookGivesTheSamePlanetAndOtherLooksDiffer) {
    const auto& looks = ShippedPlanets();
    ASSERT_GE(looks.size(), 6u);
    const PlanetGeometry a = BuildPlanetGeometry(looks[0], 40), b = BuildPlanetGeometry(looks[0], 40);
    const PlanetGeometry c = BuildPlanetGeometry(looks[1], 40);
    ASSERT_EQ(a.parts.size(), 40u);
    EXPECT_EQ(a.parts[3].mesh->vertices().size(), b.parts[3].mesh->vertices().size());
    EXPECT_EQ(a.parts[3].center.x, b.parts[3].center.x);
    EXPECT_NE(a.parts[3].center.x, c.parts[3].center.x);
    // Names are unique: they are the store's labels.
    for (size_t i = 0; i < looks.size(); ++i)
        for (size_t j = i + 1; j < looks.size(); ++j) EXPECT_NE(looks[i].name, looks[j].name);
    EXPECT_FALSE(log->Contains("planets.json")) << "the shipped file reads without errors";
}

TEST_F(PlanetMeshTest, ThePaletteHoldsTheInsideLeftAndTheSurfaceRight) {
    PlanetLook look = BuiltInPlanet();
    look.interior = ColorGradient({{Rgba::Hex(0x000000), 0}, {Rgba::Hex(0xFF0000), 1}});
    look.surface = ColorGradient({{Rgba::Hex(0x0000FF), 0}, {Rgba::Hex(0x00FF00), 1}});
    auto img = PlanetPalette(look);
    ASSERT_EQ(img->width(), 128);
    EXPECT_LT(img->GetPixel32(2, 32).r, 20);      // the crust
    EXPECT_GT(img->GetPixel32(29, 32).r, 200);    // next to the core
    EXPECT_GT(img->GetPixel32(34, 32).b, 200);    // low ground
    EXPECT_GT(img->GetPixel32(126, 32).g, 200);   // high ground
    look.caps = 0.8f;
    auto capped = PlanetPalette(look);
    const Rgba8 pole = capped->GetPixel32(80, 63);
    EXPECT_GT(pole.r, 200);
    EXPECT_GT(pole.b, 200);
}

TEST_F(PlanetMeshTest, ABadDescriptionNamesFileAndFieldAndFallsBack) {
    struct Case {
        const char* text;
        const char* line;  // expected in the error line
        size_t planets;
    };
    const Case cases[] = {
        {"{", "p.json: not valid JSON; using the built-in planet", 1},
        {"{\"planets\": []}", "p.json: planets: expected a non-empty list; using the built-in planet", 1},
        {"{\"planets\": [{\"name\": \"A\"}, {\"name\": \"B\", \"core\": \"red\"}]}",
         "p.json: planets[1].core: expected a colour like \"#RRGGBB\"; using the built-in planet there", 2},
        {"{\"planets\": [{\"name\": \"A\", \"surface\": [[\"#FFFFFF\", 2]]}]}",
         "p.json: planets[0].surface[0]: must lie between 0 and 1; using the built-in planet there", 1},
        {"{\"planets\": [{\"name\": \"A\", \"noise\": {\"octaves\": \"many\"}}]}",
         "p.json: planets[0].noise.octaves: expected a number; using the built-in planet there", 1},
        {"{\"planets\": [{\"name\": \"A\", \"ring\": {\"inner\": 2, \"outer\": 1.5}}]}",
         "p.json: planets[0].ring.outer: must be larger than ring.inner; using the built-in planet there", 1},
        {"{\"planets\": [{\"seed\": 3}]}", "p.json: planets[0].name: expected a non-empty text; using the built-in planet there", 1},
    };
    for (const Case& c : cases) {
        log->Clear();
        const auto looks = ParsePlanetLooks(c.text, "p.json");
        EXPECT_EQ(looks.size(), c.planets) << c.text;
        EXPECT_TRUE(log->Contains(c.line)) << c.text;
        EXPECT_EQ(log->Lines().size(), 1u) << c.text;
        EXPECT_EQ(looks.back().name, BuiltInPlanet().name);
    }
    const auto good = ParsePlanetLooks(
        "{\"planets\": [{\"name\": \"RINGO\", \"halo\": \"#11223344\", \"ring\": {\"tilt\": 30}}]}", "p.json");
    ASSERT_EQ(good.size(), 1u);
    EXPECT_EQ(good[0].name, "RINGO");
    EXPECT_TRUE(good[0].ring.enabled);
    EXPECT_FLOAT_EQ(good[0].ring.tilt, 30);
    EXPECT_NEAR(good[0].halo.a, 0x44 / 255.0f, 1e-6);

    log->Clear();
    const auto missing = LoadPlanetLooks(temp->File("none.json"));
    EXPECT_EQ(missing.size(), 1u);
    EXPECT_TRUE(log->Contains(temp->File("none.json") + ": cannot be read; using the built-in planet"));
}

// A planets file of a great many entries, bad or long: a bounded number of
// planets and of error lines, whatever the file holds.
TEST_F(PlanetMeshTest, APlanetsFileOfManyBadEntriesIsBoundedInPlanetsAndLines) {
    std::string many = "{\"planets\": [";
    for (int i = 0; i < 100000; ++i) many += i ? ",{\"seed\": 3}" : "{\"seed\": 3}";
    many += "]}";
    const auto looks = ParsePlanetLooks(many, "p.json");
    EXPECT_EQ(looks.size(), limits::kMaxPlanets);
    const auto errors = log->Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), size_t(limits::kMaxErrorLinesPerFile) + 1);
    EXPECT_EQ(errors[0], "p.json: planets: holds 100000 entries; at most 32 are allowed; the rest are left out");
    EXPECT_EQ(errors.back(), "p.json: " + std::to_string(1 + limits::kMaxPlanets - limits::kMaxErrorLinesPerFile) +
                                 " more problems not shown");

    // A name too long to draw is refused once, in one line.
    log->Clear();
    const auto named = ParsePlanetLooks("{\"planets\": [{\"name\": \"" + std::string(5000, 'W') + "\"}]}", "p.json");
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].name, BuiltInPlanet().name);
    EXPECT_EQ(log->Texts(LogLevel::Error),
              std::vector<std::string>{"p.json: planets[0].name: longer than 40 bytes; using the built-in planet there"});

    // A file past the size cap is not read at all.
    log->Clear();
    const std::string path = temp->File("planets.json");
    std::ofstream(path, std::ios::binary) << std::string(limits::kMaxDataFileBytes + 1, ' ');
    EXPECT_EQ(LoadPlanetLooks(path).size(), 1u);
    EXPECT_TRUE(log->Contains(path + ": is 1048577 bytes; at most 1048576 are allowed; using the built-in planet"));
}

}  // namespace
}  // namespace sandsmash
