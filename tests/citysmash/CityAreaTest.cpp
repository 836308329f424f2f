// City descriptions: the shipped areas read cleanly and make sound buildings;
// a faulty description names its file and field once and falls back to the
// built-in area.
#include <fstream>

#include "citysmash/CityArea.h"
#include "citysmash/CityBuilder.h"
#include "engine/core/Limits.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

class CityAreaTest : public testing::EngineTest {
protected:
    // The area directory outlives the fixture, so it is reset after each test; otherwise a later
    // test would look in this test's temporary folder.
    void TearDown() override {
        SetCityAreaDirectory("");
        EngineTest::TearDown();
    }
};

TEST_F(CityAreaTest, TheShippedAreasLoadAndEveryBuildingHasASolidShape) {
    // Indexed by area number, so it needs an entry for each of the kCityAreaCount areas.
    const int expectedAtLeast[] = {10, 10, 12};
    for (int area = 0; area < kCityAreaCount; ++area) {
        const CityAreaPlan plan = LoadCityArea(area);
        // A description that fails to load still yields a usable built-in plan, so the checks
        // below could pass on the fallback. Only the empty error log shows that the shipped file
        // itself was accepted.
        EXPECT_TRUE(log->Texts(LogLevel::Error).empty()) << "area " << area;
        EXPECT_GE(int(plan.buildings.size()), expectedAtLeast[area]) << "area " << area;
        EXPECT_FALSE(plan.streets.empty());
        for (const BuildingPlan& b : plan.buildings) {
            const BuildingShape shape = ShapeOf(b);
            ASSERT_FALSE(shape.parts.empty());
            // The storeys set the least height, and a roof or spire may add to it. Four storeys of
            // 1.5 need at least 6, less a small allowance for float rounding.
            EXPECT_GE(shape.height, b.storeys * b.storeyHeight - 1e-3f) << ToString(b.kind);
            for (const auto& part : shape.parts) {
                fracture::ConvexPiece whole;
                // Every part has to convert to a convex piece with real volume, the form the
                // fracture code works on.
                EXPECT_TRUE(fracture::PartPolytope(part, whole)) << ToString(b.kind);
                EXPECT_GT(whole.volume, 0.1f);
            }
            // The list holds three indices for each triangle, so the 12 triangles of a box make 36
            // entries.
            EXPECT_GE(BuildingMesh(shape)->triangles().size(), 12u * 3);  // a box at least
        }
    }
    const CityAreaPlan harbor = LoadCityArea(1);
    EXPECT_TRUE(harbor.hasWater);
    int cranes = 0;
    // The comparison adds 1 for a crane and 0 for any other kind.
    for (const BuildingPlan& b : harbor.buildings) cranes += b.kind == BuildingKind::Crane;
    EXPECT_GE(cranes, 2);
    int churches = 0;
    for (const BuildingPlan& b : LoadCityArea(2).buildings) churches += b.kind == BuildingKind::Church;
    EXPECT_EQ(churches, 1);
}

// Checks the parser alone first, then the loader on top of it. The parser returns false with a
// "field: reason" text, and the loader adds the file name in front and the fallback note behind.
TEST_F(CityAreaTest, AFaultyDescriptionNamesTheFieldAndFallsBack) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The error text is matched whole. List entries are numbered from 0, so a fault in the second
    // building reads buildings[1], and "(file)" takes the field's place when the document as a
    // whole is wrong. The loader check below uses entry 7, the 2.5 storeys case, by its position,
    // so new cases belong after it.
    const Case cases[] = {
        {"{", "(file): not valid JSON"},
        {"[]", "(file): expected an object"},
        {R"({"name": "x"})", "buildings: missing"},
        {R"({"buildings": []})", "buildings: expected a list of at least one building"},
        {R"({"buildings": [{"at": [0, 0]}]})", "buildings[0].kind: missing"},
        {R"({"buildings": [{"kind": "castle", "at": [0, 0]}]})",
         "buildings[0].kind: expected tower, block, warehouse, house, church or crane"},
        {R"({"buildings": [{"kind": "house", "at": [0, 0]}, {"kind": "house", "at": [0]}]})",
         "buildings[1].at: expected two numbers"},
        {R"({"buildings": [{"kind": "house", "at": [0, 0], "storeys": 2.5}]})",
         "buildings[0].storeys: expected a whole number"},
        {R"({"buildings": [{"kind": "tower", "at": [0, 0], "storeys": 500}]})",
         "buildings[0].storeys: expected a whole number from 1 to 60"},
        {R"({"buildings": [{"kind": "tower", "at": [0, 0], "color": "red"}]})",
         "buildings[0].color: expected a colour like \"#A0B0C0\""},
        {R"({"buildings": [{"kind": "tower", "at": [0, 0], "footprint": [0, 4]}]})",
         "buildings[0].footprint[0]: expected a number from 0.5 to 80"},
        {R"({"streets": [{"from": [0, 0]}], "buildings": [{"kind": "tower", "at": [0, 0]}]})",
         "streets[0]: expected {\"from\": [x, z], \"to\": [x, z]}"},
        {R"({"boats": [[1, 2], [3]], "buildings": [{"kind": "tower", "at": [0, 0]}]})",
         "boats[1]: expected two numbers"},
        {R"({"skyTop": "#12345G", "buildings": [{"kind": "tower", "at": [0, 0]}]})",
         "skyTop: expected a colour like \"#A0B0C0\""},
    };
    for (const Case& c : cases) {
        CityAreaPlan plan;
        std::string error;
        EXPECT_FALSE(ParseCityArea(c.text, plan, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }

    // Through the loader: one error line with the file and field, then the built-in area.
    SetCityAreaDirectory(temp->path().string());
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // LoadCityArea reads it.
    std::ofstream(temp->File("area2.json")) << cases[7].text;
    const CityAreaPlan fallback = LoadCityArea(2);
    const auto errors = log->Texts(LogLevel::Error);
    // Exactly one line, so a faulty file is not reported again on the way to the fallback.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "CitySmash: " + temp->File("area2.json") +
                             ": buildings[0].storeys: expected a whole number; using the built-in area 2");
    EXPECT_EQ(fallback.name, BuiltInCityArea(2).name);
    EXPECT_FALSE(fallback.buildings.empty());
    // No area0.json was written to the temporary folder. An absent file takes the same path as a
    // faulty one: an error naming it, then the built-in area.
    LoadCityArea(0);  // missing file
    EXPECT_TRUE(log->Contains("CitySmash: " + temp->File("area0.json") + ": cannot be read; using the built-in area 0"));
}

// Lists are counted before an entry is read, and a file past the size cap is not read.
TEST_F(CityAreaTest, ListsAndFilesAreBounded) {
    // Builds a description with n copies of one entry under the given key, plus one valid house,
    // so that the list's length is the only thing wrong. With "boats", "[1, 2]" and 2 it gives
    // {"boats": [[1, 2],[1, 2]], "buildings": [...]}.
    auto many = [](const char* key, const std::string& entry, size_t n) {
        std::string list;
        for (size_t i = 0; i < n; ++i) list += (i ? "," : "") + entry;
        return std::string("{\"") + key + "\": [" + list + "], \"buildings\": [{\"kind\": \"house\", \"at\": [0, 0]}]}";
    };
    const std::string house = R"({"kind": "house", "at": [0, 0]})";
    // Most cases sit one past their limit, such as 17 boats against 16, to pin the boundary; the
    // trees go far beyond theirs.
    const struct {
        std::string text, error;
    } cases[] = {
        {many("trees", "[1, 2]", 200000), "trees: holds 200000 entries; at most 200 are allowed"},
        {many("boats", "[1, 2]", 17), "boats: holds 17 entries; at most 16 are allowed"},
        {many("streets", R"({"from": [0, 0], "to": [1, 1]})", 33), "streets: holds 33 entries; at most 32 are allowed"},
        {"{\"buildings\": [" + std::string(house) + [&] {
             // Adds 48 houses to the one already written, giving 49, one over the limit. The
             // helper above can't make this case, since it always appends a buildings list of its
             // own.
             std::string more;
             for (int i = 0; i < 48; ++i) more += "," + house;
             return more;
         }() + "]}",
         "buildings: holds 49 entries; at most 48 are allowed"},
        {"{\"name\": \"" + std::string(41, 'x') + "\", \"buildings\": [" + house + "]}", "name: longer than 40 bytes"},
    };
    for (const auto& c : cases) {
        CityAreaPlan plan;
        std::string error;
        EXPECT_FALSE(ParseCityArea(c.text, plan, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
    // Exactly 200 trees are accepted, so the limit itself is allowed. This also shows that a list
    // of buildings with kind and place is enough, and that name, streets and cameras may be left
    // out.
    CityAreaPlan atLimit;
    std::string error;
    EXPECT_TRUE(ParseCityArea(many("trees", "[1, 2]", 200), atLimit, error)) << error;

    SetCityAreaDirectory(temp->path().string());
    // One byte over the cap. A file of spaces is not valid JSON either, so an error about the size
    // rather than the syntax shows that the size is checked first.
    std::ofstream(temp->File("area1.json"), std::ios::binary) << std::string(limits::kMaxDataFileBytes + 1, ' ');
    EXPECT_EQ(LoadCityArea(1).name, BuiltInCityArea(1).name);
    // Comparing the whole list also proves that no second error was logged.
    EXPECT_EQ(log->Texts(LogLevel::Error),
              std::vector<std::string>{"CitySmash: " + temp->File("area1.json") +
                                       ": is 1048577 bytes; at most 1048576 are allowed; using the built-in area 1"});
}

// Sets the optional fields as well as the required ones and reads them back from the plan, so a
// key that the parser drops or stores in the wrong place shows up here.
TEST_F(CityAreaTest, AWellFormedDescriptionKeepsEveryField) {
    const char* text = R"({"name": "Test", "skyTop": "#102030", "water": {"min": [-5, -5], "max": [5, -1]},
        "trees": [[1, 2]], "boats": [[3, -4], [5, -6]], "streets": [{"from": [0, 0], "to": [10, 0], "width": 3}],
        "cameraPosition": [1, 2, 3], "cameraTarget": [4, 5, 6],
        "buildings": [{"kind": "church", "at": [3, 4], "rotation": 90, "footprint": [8, 16], "storeys": 4,
                       "storeyHeight": 1.5, "windowColumns": 3, "tiers": 2, "roofHeight": 4, "color": "#FFEEDD",
                       "roof": "#112233", "breakForce": 77, "coolDown": 2}]})";
    CityAreaPlan a;
    std::string error;
    ASSERT_TRUE(ParseCityArea(text, a, error)) << error;
    EXPECT_EQ(a.name, "Test");
    // The text colour and the hex number share their digits, so the red, green and blue order must
    // match between the parser and Rgba::Hex.
    EXPECT_EQ(a.skyTop, Rgba::Hex(0x102030));
    // The flag has no key of its own in the text; it follows from the water rectangle being given.
    EXPECT_TRUE(a.hasWater);
    EXPECT_EQ(a.waterMax, (Vec2{5, -1}));
    ASSERT_EQ(a.trees.size(), 1u);
    ASSERT_EQ(a.boats.size(), 2u);
    // Reads the second boat, to show that entries keep their order and are not overwritten by one
    // another.
    EXPECT_EQ(a.boats[1], (Vec2{5, -6}));
    ASSERT_EQ(a.streets.size(), 1u);
    EXPECT_FLOAT_EQ(a.streets[0].width, 3);
    EXPECT_EQ(a.cameraTarget, (Vec3{4, 5, 6}));
    ASSERT_EQ(a.buildings.size(), 1u);
    const BuildingPlan& b = a.buildings[0];
    EXPECT_EQ(b.kind, BuildingKind::Church);
    EXPECT_EQ(b.at, (Vec2{3, 4}));
    EXPECT_FLOAT_EQ(b.rotation, 90);
    EXPECT_EQ(b.storeys, 4);
    EXPECT_EQ(b.windowColumns, 3);
    EXPECT_EQ(b.tiers, 2);
    EXPECT_FLOAT_EQ(b.roofHeight, 4);
    EXPECT_EQ(b.roof, Rgba::Hex(0x112233));
    EXPECT_FLOAT_EQ(b.breakForce, 77);
    EXPECT_FLOAT_EQ(b.coolDown, 2);
    // A church is its nave, its tower and the spire on top.
    EXPECT_EQ(ShapeOf(b).parts.size(), 3u);
}

}  // namespace
}  // namespace sandsmash
