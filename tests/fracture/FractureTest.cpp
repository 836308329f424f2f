// Voronoi shattering: the pieces tile the object exactly (volume), each is a
// convex polytope inside the object, faces are told apart as surface or cut,
// and the same seed gives the same pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/fracture/Fracture.h"

namespace sandsmash::fracture {
namespace {

Plane Cut(Vec3 n, Vec3 through) {
    const float len = n.Length();
    n = n / len;
    return {n, Vec3::Dot(n, through), true};
}

struct Shape {
    std::string name;
    std::vector<ConvexPart> parts;
    float volume;  // exact
};

std::vector<Shape> Shapes() {
    std::vector<Shape> out;
    out.push_back({"Cube", {ConvexPart({-1, 0, -1}, {1, 2, 1})}, 8});
    out.push_back({"Tower", {ConvexPart({-2, 0, -1.5f}, {2, 14, 1.5f})}, 4 * 14 * 3});
    // A setback tower: a wide base and a narrower top resting on it.
    out.push_back({"Setback", {ConvexPart({-3, 0, -3}, {3, 6, 3}), ConvexPart({-2, 6, -2}, {2, 12, 2})}, 216 + 96});
    // A house with a gable roof: a 4 x 4 x 4 box trimmed by two 45 degree planes
    // meeting 2 above the eaves; the roof adds a prism of 4 * (4 * 2 / 2).
    {
        ConvexPart house({-2, 0, -2}, {2, 5, 2});
        house.cuts.push_back(Cut({1, 1, 0}, {0, 5, 0}));
        house.cuts.push_back(Cut({-1, 1, 0}, {0, 5, 0}));
        // The planes cut the 1-unit-tall box top: eaves at y = 3, ridge at 5.
        out.push_back({"Gable", {house}, 4 * 4 * 3 + 4 * (4 * 2 / 2.0f)});
    }
    // A spire: a square pyramid, base 2 x 2, height 3.
    {
        ConvexPart spire({-1, 0, -1}, {1, 3, 1});
        for (Vec3 n : {Vec3{3, 1, 0}, Vec3{-3, 1, 0}, Vec3{0, 1, 3}, Vec3{0, 1, -3}})
            spire.cuts.push_back(Cut(n, {0, 3, 0}));
        out.push_back({"Spire", {spire}, 2 * 2 * 3 / 3.0f});
    }
    return out;
}

float FaceArea(const ConvexPiece& p, const PieceFace& f) {
    Vec3 sum{};
    const Vec3 a = p.vertices[p.loops[f.first]];
    for (int k = 1; k + 1 < f.count; ++k)
        sum += Vec3::Cross(p.vertices[p.loops[f.first + k]] - a, p.vertices[p.loops[f.first + k + 1]] - a);
    return sum.Length() * 0.5f;
}

float OuterArea(const std::vector<ConvexPiece>& pieces) {
    float area = 0;
    for (const ConvexPiece& p : pieces)
        for (const PieceFace& f : p.faces)
            if (f.outer) area += FaceArea(p, f);
    return area;
}

void ExpectConvexAndInside(const ConvexPiece& p, const std::vector<ConvexPart>& parts, const std::string& what) {
    ASSERT_GE(p.faces.size(), 4u) << what;
    ASSERT_GE(p.part, 0);
    ASSERT_LT(p.part, int(parts.size()));
    const ConvexPart& part = parts[p.part];
    for (const Vec3& v : p.vertices) {
        EXPECT_TRUE(part.Contains(v, 1e-3f)) << what << " vertex outside its part";
        // Convex: every vertex is behind every face plane.
        for (const PieceFace& f : p.faces) {
            const float d = Vec3::Dot(f.normal, p.vertices[p.loops[f.first]]);
            EXPECT_LE(Vec3::Dot(f.normal, v), d + 1e-3f) << what << " not convex";
        }
    }
    EXPECT_NEAR(PolytopeVolume(p), p.volume, 1e-3f * std::max(1.0f, p.volume)) << what;
    EXPECT_TRUE(part.Contains(p.centroid, 1e-3f)) << what;
}

TEST(FractureTest, PiecesTileEveryShapeExactly) {
    for (const Shape& shape : Shapes()) {
        for (bool impact : {false, true}) {
            RandomSource random(42);
            FractureSettings s;
            s.pieceCount = 40;
            s.hasImpact = impact;
            s.impactPoint = shape.parts[0].max;  // a corner: the cluster reaches in from outside
            const auto pieces = Fracture(shape.parts, s, random);
            const std::string what = shape.name + (impact ? " with impact" : "");
            ASSERT_GE(pieces.size(), 20u) << what;  // seeds can coincide only by chance
            ASSERT_LE(pieces.size(), 40u + shape.parts.size()) << what;
            float volume = 0;
            for (const ConvexPiece& p : pieces) {
                ExpectConvexAndInside(p, shape.parts, what);
                volume += p.volume;
            }
            EXPECT_NEAR(volume, shape.volume, 1e-3f * shape.volume) << what;

            // The surface is split among the pieces, never grown: the outer faces
            // add up to the unbroken parts' outer faces.
            std::vector<ConvexPiece> whole;
            for (const ConvexPart& part : shape.parts) {
                ConvexPiece p;
                ASSERT_TRUE(PartPolytope(part, p)) << what;
                EXPECT_NEAR(p.volume, PolytopeVolume(p), 1e-3f * p.volume);
                whole.push_back(p);
            }
            EXPECT_NEAR(OuterArea(pieces), OuterArea(whole), 2e-3f * OuterArea(whole)) << what;
        }
    }
}

TEST(FractureTest, SameSeedSamePiecesOtherSeedOtherPieces) {
    const ConvexPart tower({-2, 0, -2}, {2, 10, 2});
    FractureSettings s;
    s.pieceCount = 25;
    s.hasImpact = true;
    s.impactPoint = {2, 5, 0};
    auto run = [&](uint32_t seed) {
        RandomSource random(seed);
        return Fracture({&tower, 1}, s, random);
    };
    const auto a = run(7), b = run(7), c = run(8);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].vertices.size(), b[i].vertices.size());
        for (size_t k = 0; k < a[i].vertices.size(); ++k) EXPECT_EQ(a[i].vertices[k], b[i].vertices[k]);
        EXPECT_EQ(a[i].loops, b[i].loops);
    }
    bool differs = a.size() != c.size();
    for (size_t i = 0; !differs && i < a.size(); ++i) differs = !(a[i].centroid == c[i].centroid);
    EXPECT_TRUE(differs);
}

TEST(FractureTest, PiecesAreSmallerNearTheImpact) {
    const ConvexPart slab({-5, 0, -1}, {5, 10, 1});
    FractureSettings s;
    s.pieceCount = 60;
    s.hasImpact = true;
    s.impactPoint = {-5, 5, 0};
    s.impactRadius = 3;
    s.impactShare = 0.5f;
    RandomSource random(3);
    const auto pieces = Fracture({&slab, 1}, s, random);
    float nearVolume = 0, farVolume = 0;
    int nearCount = 0, farCount = 0;
    for (const ConvexPiece& p : pieces) {
        if (Vec3::Distance(p.centroid, s.impactPoint) < 3) nearVolume += p.volume, ++nearCount;
        else farVolume += p.volume, ++farCount;
    }
    ASSERT_GT(nearCount, 0);
    ASSERT_GT(farCount, 0);
    // Half the seeds inside ~7 % of the slab: the near pieces are several times smaller.
    EXPECT_LT(nearVolume / nearCount * 3, farVolume / farCount);
}

TEST(FractureTest, APieceBreaksAgainKeepingItsSurfaceAndCuts) {
    const ConvexPart box({-2, 0, -2}, {2, 8, 2});
    FractureSettings s;
    s.pieceCount = 6;
    RandomSource random(11);
    const auto first = Fracture({&box, 1}, s, random);
    ASSERT_FALSE(first.empty());
    // The biggest piece, moved so its centroid is the origin (as a body holds it).
    const ConvexPiece* big = &first[0];
    for (const ConvexPiece& p : first)
        if (p.volume > big->volume) big = &p;
    const ConvexPart again = big->AsPart(box, -big->centroid);
    s.pieceCount = 8;
    const auto second = Fracture({&again, 1}, s, random);
    float volume = 0, outer = 0, inner = 0;
    for (const ConvexPiece& p : second) {
        ExpectConvexAndInside(p, {again}, "again");
        volume += p.volume;
        for (const PieceFace& f : p.faces) (f.outer ? outer : inner) += FaceArea(p, f);
    }
    EXPECT_NEAR(volume, big->volume, 1e-3f * big->volume);
    float bigOuter = 0;
    for (const PieceFace& f : big->faces)
        if (f.outer) bigOuter += FaceArea(*big, f);
    EXPECT_NEAR(outer, bigOuter, 2e-3f * std::max(1.0f, bigOuter));
    EXPECT_GT(inner, 0);
    EXPECT_EQ(again.frameMin, box.frameMin - big->centroid);
}

TEST(FractureTest, BadPartsGiveNoPiecesAndAWarning) {
    const std::vector<ConvexPart> parts = {ConvexPart({0, 0, 0}, {0, 1, 1}), ConvexPart({0, 0, 0}, {1, 1, 1}),
                                           ConvexPart({0, NAN, 0}, {1, 1, 1})};
    RandomSource random(1);
    FractureSettings s;
    s.pieceCount = 10;
    const auto pieces = Fracture(parts, s, random);
    float volume = 0;
    for (const ConvexPiece& p : pieces) {
        EXPECT_EQ(p.part, 1);
        volume += p.volume;
    }
    EXPECT_NEAR(volume, 1, 1e-4f);
    EXPECT_TRUE(Fracture({}, s, random).empty());
    ConvexPiece none;
    EXPECT_FALSE(PartPolytope(parts[0], none));
}

}  // namespace
}  // namespace sandsmash::fracture
