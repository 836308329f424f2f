/*
 * Checks the ring descriptions of the stack-ball towers, from JSON text to the meshes built from
 * them. Text goes through RingData::Parse into a RingSet of themes, each with variants that list
 * segments, deadly segments and the levels at which those turn dark. DeadlyAt then picks the dark
 * ones for a level and PartMesh shapes one segment. Load wraps this for a path and falls back to
 * the built-in rings with a logged error, so the tests compare that fallback with the shipped data
 * and read the captured log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "engine/render/Mesh.h"
#include "stackball/RingTemplates.h"
#include "engine/core/Limits.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

// A stream that fails to open raises nothing here and gives an empty string, so a missing file
// shows up only in what a test then does with the text.
std::string ReadShipped() {
    std::ifstream in(RingData::DefaultPath());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class RingDataTest : public EngineTest {};

TEST_F(RingDataTest, TheShippedDescriptionHasFiveThemesWhoseDeadlyPartsGrowWithTheVariant) {
    RingSet set;
    std::string error;
    ASSERT_TRUE(RingData::Parse(ReadShipped(), set, error)) << error;
    ASSERT_EQ(set.themes.size(), 5u);
    for (const RingTheme& t : set.themes) {
        ASSERT_EQ(t.variants.size(), 4u) << t.name;
        // Compares shares of the ring, not counts, so the check also holds between variants with
        // different segment counts. The growth is strict: an equal share fails. In the first
        // theme, variant 0 has 2 deadly of 12 segments, a share of 0.167, which also fits under
        // the 0.2 limit below.
        for (size_t v = 1; v < 4; ++v) {
            float before = float(t.variants[v - 1].deadly.size()) / float(t.variants[v - 1].segments);
            float now = float(t.variants[v].deadly.size()) / float(t.variants[v].segments);
            EXPECT_GT(now, before) << t.name << " variant " << v;
        }
        // Early variants leave most of the ring breakable.
        EXPECT_LE(float(t.variants[0].deadly.size()) / float(t.variants[0].segments), 0.2f) << t.name;
    }
    // The built-in fallback says the same as the shipped file.
    RingSet builtIn = RingData::BuiltIn();
    for (size_t t = 0; t < 5; ++t)
        for (size_t v = 0; v < 4; ++v) {
            EXPECT_EQ(builtIn.themes[t].variants[v].segments, set.themes[t].variants[v].segments);
            EXPECT_EQ(builtIn.themes[t].variants[v].deadly, set.themes[t].variants[v].deadly);
            EXPECT_EQ(builtIn.themes[t].variants[v].from, set.themes[t].variants[v].from);
        }
}

// The first levels teach: levels 1 and 2 (variants 0 and 1) have no dark part,
// dark parts only grow with the level, and every dark set of a theme is one arc
// of neighbouring segments inside the next one, so the arcs of a tower's rings
// (whatever variants it draws) line up along its spiral.
TEST_F(RingDataTest, DarkArcsStartAfterTheFirstLevelsGrowWithTheLevelAndLineUp) {
    RingSet set;
    std::string error;
    ASSERT_TRUE(RingData::Parse(ReadShipped(), set, error)) << error;
    // Counts the places where a dark run begins; one arc has exactly one. The index s + n - 1
    // wraps segment 0 back to n - 1, so with n = 8 the set {7, 0} has one start, at 7, and passes,
    // while {1, 3} has two and fails. A fully dark ring has no start at all, hence the separate
    // size test.
    auto contiguous = [](std::vector<int> dark, int n) {
        if (dark.empty()) return true;
        std::vector<bool> on(size_t(n), false);
        for (int d : dark) on[size_t(d)] = true;
        int starts = 0;  // segments that are dark after a light one, around the ring
        for (int s = 0; s < n; ++s) starts += on[size_t(s)] && !on[size_t((s + n - 1) % n)];
        return starts == 1 || int(dark.size()) == n;
    };
    // Subset test that ignores order. An empty first set is within anything, which lets the level
    // loop start from an empty `last`.
    auto within = [](const std::vector<int>& a, const std::vector<int>& b) {
        for (int d : a)
            if (std::find(b.begin(), b.end(), d) == b.end()) return false;
        return true;
    };
    for (const RingTheme& t : set.themes) {
        const int n = t.variants[0].segments;
        // The arc check below sizes its table by n and indexes it by segment number, so the
        // variants of a theme must share one segment count. Equal counts also make segment numbers
        // comparable between variants.
        for (const RingVariant& v : t.variants) EXPECT_EQ(v.segments, n) << t.name;
        for (int v = 0; v < 2; ++v) {
            EXPECT_TRUE(RingData::DeadlyAt(t.variants[size_t(v)], 1).empty()) << t.name << " variant " << v;
            EXPECT_TRUE(RingData::DeadlyAt(t.variants[size_t(v)], 2).empty()) << t.name << " variant " << v;
        }
        for (size_t v = 0; v < 4; ++v) {
            std::vector<int> last;
            // Each level is checked against the one before, so a segment that turns dark must stay
            // dark up to level 120. That range runs past 101, where towers draw variant 3 alone.
            for (int level = 1; level <= 120; ++level) {
                std::vector<int> dark = RingData::DeadlyAt(t.variants[v], level);
                EXPECT_TRUE(within(last, dark)) << t.name << " variant " << v << " level " << level;
                EXPECT_TRUE(contiguous(dark, n)) << t.name << " variant " << v << " level " << level;
                last = dark;
            }
            // Compares the full deadly lists, regardless of level, so a harder variant keeps the
            // easier one's dark segments and adds to them.
            if (v > 0) EXPECT_TRUE(within(t.variants[v - 1].deadly, t.variants[v].deadly)) << t.name << " variant " << v;
        }
        // Level 20 is the last one that draws from variants 0 and 1, so the harder of the two must
        // show dark parts by then.
        EXPECT_FALSE(RingData::DeadlyAt(t.variants[1], 20).empty()) << t.name << ": dark parts by level 20";
    }
    // Without levels every deadly segment is dark from the first level on.
    RingVariant plain{8, {4, 5}, {}};
    EXPECT_EQ(RingData::DeadlyAt(plain, 1), (std::vector<int>{4, 5}));
    // Entry k of the third list is the level from which entry k of the deadly list is dark, that
    // level included: segment 4 from level 3, segment 5 from level 9.
    RingVariant staged{8, {4, 5}, {3, 9}};
    EXPECT_TRUE(RingData::DeadlyAt(staged, 2).empty());
    EXPECT_EQ(RingData::DeadlyAt(staged, 3), (std::vector<int>{4}));
    EXPECT_EQ(RingData::DeadlyAt(staged, 9), (std::vector<int>{4, 5}));
}

TEST_F(RingDataTest, MalformedDescriptionsNameTheField) {
    const std::string good = ReadShipped();
    // Edits a fresh copy of the shipped text, so each case carries a single fault. Only the first
    // match changes, which is why most expected paths name themes[0].variants[0]. The search text
    // must match the shipped file's spacing exactly; if it is not found the test fails instead of
    // parsing unchanged text.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    struct Case {
        std::string text;
        // The start of the expected message, including the path to the faulty value. Indexes count
        // from 0, so the zero in [4, 0] is reported as from[1], and segment 12 of a 12-segment
        // ring is outside 0 to 11.
        std::string field;
    } cases[] = {
        {"{", "not valid JSON"},
        {"[1, 2]", "the top level is not an object"},
        {R"({"themes": []})", "themes: expected an array of 5 themes"},
        {replace(R"("shape": "petal")", R"("shape": "blob")"), "themes[1].shape: \"blob\" is not one of"},
        {replace(R"("segments": 12, "deadly": [3, 4], "from": [4, 12])", R"("segments": 2, "deadly": [])"),
         "themes[0].variants[0].segments: expected a whole number from 3 to 24"},
        {replace(R"("deadly": [3, 4], "from")", R"("deadly": [12, 4], "from")"),
         "themes[0].variants[0].deadly[0]: expected a segment number from 0 to 11"},
        {replace(R"("deadly": [3, 4], "from": [4, 12])", R"("deadly": "4")"), "themes[0].variants[0].deadly: expected an array"},
        {replace(R"("from": [4, 12])", R"("from": [4])"),
         "themes[0].variants[0].from: expected an array of levels, one per deadly segment"},
        {replace(R"("from": [4, 12])", R"("from": 4)"), "themes[0].variants[0].from: expected an array of levels"},
        {replace(R"("from": [4, 12])", R"("from": [4, 0])"), "themes[0].variants[0].from[1]: expected a level from 1 to"},
        {replace(R"("from": [4, 12])", R"("from": [4, 1.5])"), "themes[0].variants[0].from[1]: expected a level from 1 to"},
        {replace(R"("height": 0.2,)", R"("height": "tall",)"), "themes[0].height: expected a number"},
        {replace(R"("outerRadius": 1.55)", R"("outerRadius": 0.5)"), "outerRadius: must be at least 0.1 more"},
    };
    for (const Case& c : cases) {
        RingSet set;
        std::string error;
        EXPECT_FALSE(RingData::Parse(c.text, set, error)) << c.field;
        // rfind with position 0 can match only at the very start, so this is a prefix test; the
        // rest of the message, such as a list of accepted names, is left open.
        EXPECT_EQ(error.rfind(c.field, 0), 0u) << "got: " << error;
    }
}

TEST_F(RingDataTest, AFileThatCannotBeUsedGivesOneErrorAndTheBuiltInRings) {
    RingSet missing = RingData::Load(temp->File("nope.json"));
    EXPECT_EQ(missing.themes.size(), 5u);
    std::string path = temp->File("bad.json");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load opens it. The text is valid JSON of the wrong shape, so it gets past the
    // syntax check.
    std::ofstream(path) << R"({"themes": 3})";
    RingSet bad = RingData::Load(path);
    EXPECT_EQ(bad.themes.size(), 5u);
    // The count of 1 matters as much as the text: a failed load reports once, with the path and
    // the reason.
    EXPECT_EQ(log->Count("StackBall: cannot read " + temp->File("nope.json") + "; using the built-in rings"), 1);
    EXPECT_EQ(log->Count("StackBall: " + path + ": themes: expected an array of 5 themes; using the built-in rings"), 1);
}

TEST_F(RingDataTest, AFilePastTheSizeCapIsNotRead) {
    const std::string path = temp->File("rings.json");
    // One byte over the limit, the smallest size that must be refused. Blanks would not parse
    // either, so the size message below is what shows that the cap stopped the load.
    std::ofstream(path, std::ios::binary) << std::string(limits::kMaxDataFileBytes + 1, ' ');
    EXPECT_EQ(RingData::Load(path).themes.size(), 5u);
    // Compares the whole list of error texts, so an extra parse error after the size error would
    // fail too.
    EXPECT_EQ(log->Texts(LogLevel::Error),
              std::vector<std::string>{"StackBall: " + path +
                                       ": is 1048577 bytes; at most 1048576 are allowed; using the built-in rings"});
}

TEST_F(RingDataTest, PartMeshesTileTheRingBetweenItsRadii) {
    RingSet set = RingData::BuiltIn();
    for (const RingTheme& theme : set.themes) {
        const int n = theme.variants[0].segments;
        for (int s = 0; s < n; ++s) {
            auto mesh = RingData::PartMesh(set, theme, s, n);
            // Without vertices the loop below would check nothing and pass.
            ASSERT_GT(mesh->vertexCount(), 0);
            EXPECT_EQ(mesh->normals().size(), mesh->vertices().size());
            for (const Vec3& v : mesh->vertices()) {
                // The ring lies flat in the x-z plane, so y plays no part in the radius. Height is
                // checked apart: a part hangs from y = 0 down to -height.
                float r = std::sqrt(v.x * v.x + v.z * v.z);
                EXPECT_GE(r, set.innerRadius - 1e-3f) << theme.name;
                EXPECT_LE(r, set.outerRadius + 1e-3f) << theme.name;
                EXPECT_LE(v.y, 1e-6f);
                EXPECT_GE(v.y, -theme.height - 1e-6f);
                // Inside its own sector.
                float a = std::atan2(v.z, v.x);
                // atan2 gives angles from -pi to pi, while sectors are counted from 0 up to a full
                // turn. With 12 segments, segment 9 spans 270 to 300 degrees, and a vertex at -80
                // becomes 280.
                if (a < 0) a += 2 * 3.14159265f;
                float lo = 2 * 3.14159265f * float(s) / float(n), hi = 2 * 3.14159265f * float(s + 1) / float(n);
                EXPECT_GE(a, lo - 1e-3f);
                EXPECT_LE(a, hi + 1e-3f);
            }
        }
    }
}

}  // namespace
}  // namespace sandsmash::testing
