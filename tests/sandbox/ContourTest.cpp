/*
 * Tests how CreateParticleCollider turns groups of materials in the particle grid into line
 * segments, and how ContourDebugOverlay shows them. The collider has two stages: IgnoreParticles
 * copies the cells whose runs are long enough into the group's outputParticles, and
 * MarchingSquares appends segment endpoints, two per segment, to pointOutputs. Tests of one stage
 * call it directly once StartUp has allocated the outputs; scheduling and overlay tests drive the
 * whole component by running frames of one physics step. The world has to be made before the
 * collider, which takes its logic from the fixture.
 */
#include <map>
#include <string>
#include <vector>

#include "engine/ui/UiRender.h"
#include "sandbox/ContourDebugOverlay.h"
#include "sandbox/CreateParticleCollider.h"
#include "tests/sandbox/SandboxFixture.h"

namespace sandsmash {
namespace {

class ContourTest : public testing::SandboxTest {
protected:
    // A collider over the world whose object scale equals the pixels per unit,
    // so a cell is one unit and segment points sit on cell edge midpoints.
    CreateParticleCollider* MakeCollider(std::vector<ParticleObject*> materials, uint8_t minNeighbors = 1,
                                         Vec2 scale = {100, 100}) {
        Engine::DeferScope defer(*engine);
        GameObject* go = GameObject::Create("Contours");
        go->transform.localScale = {scale.x, scale.y, 1};
        collider = go->AddComponent<CreateParticleCollider>();
        collider->particleLogic = logic;
        ParticleColliderGroup g;
        g.particleObjects = std::move(materials);
        g.minNeighbors = minNeighbors;
        collider->groups.push_back(std::move(g));
        return collider;
    }
    // Runs the engine's start-up so the collider allocates its outputs.
    void StartUp() { Frames(1); }
    const std::vector<Vec2>& Points(int group = 0) const { return collider->pointOutputs[group].points; }
    ParticleColliderGroup& Group(int group = 0) { return collider->groups[group]; }
    uint8_t Out(int x, int y) { return Group().outputParticles(x, y); }
    void Filter() { collider->IgnoreParticles(Group()); }

    CreateParticleCollider* collider = nullptr;
};

// ---------------------------------------------------------------- marching squares

TEST_F(ContourTest, ASingleGrainGivesCasesFourEightTwoOneAsADiamond) {
    MakeWorld(11, 11, 11, 11);
    MakeCollider({sand});
    StartUp();
    logic->CreateParticle(sand->type, 5, 5);
    collider->pointOutputs[0].points.clear();
    collider->MarchingSquares(Group(), 0);
    // Cell c sits at c - 5.5; the grain's centre is (-0.5, -0.5).
    const std::vector<Vec2> expected = {
        {-0.5f, -1}, {-1, -0.5f},   // case 4, the square to the lower left: R, T
        {0, -0.5f}, {-0.5f, -1},    // case 8, lower right: T, L
        {-1, -0.5f}, {-0.5f, 0},    // case 2, upper left: B, R
        {0, -0.5f}, {-0.5f, 0},     // case 1, upper right: B, L
    };
    EXPECT_EQ(Points(), expected);
}

TEST_F(ContourTest, EveryCaseAppendsItsSegmentsInTableOrder) {
    MakeWorld(2, 2, 1, 1);
    MakeCollider({sand});
    StartUp();
    // The one square has X = Y = -1: B (-0.5, -1), L (-1, -0.5), R (0, -0.5), T (-0.5, 0).
    auto label = [](Vec2 p) -> char {
        if (p == Vec2{-0.5f, -1}) return 'B';
        if (p == Vec2{-1, -0.5f}) return 'L';
        if (p == Vec2{0, -0.5f}) return 'R';
        if (p == Vec2{-0.5f, 0}) return 'T';
        // A point off the four midpoints shows up as '?' in the compared string.
        return '?';
    };
    const std::map<int, std::string> table = {
        {0, ""},      {1, "BL"},    {2, "BR"},  {3, "RL"},  {4, "RT"},  {5, "BRTL"}, {6, "BT"},  {7, "TL"},
        {8, "TL"},    {9, "BT"},    {10, "BLRT"}, {11, "RT"}, {12, "RL"}, {13, "BR"},  {14, "BL"}, {15, ""},
    };
    // Corner c sets bit c of the case number, counter-clockwise from the lower left. Case 5 is 1 +
    // 4, so (0, 0) and (1, 1) hold sand, and BRTL means the two segments B-R and T-L.
    const Vec2i corner[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};  // c0 .. c3
    for (auto& [state, segments] : table) {
        for (int c = 0; c < 4; ++c) {
            // Both branches write the corner, so nothing of the previous case is left over.
            if (state & (1 << c)) logic->CreateParticle(sand->type, corner[c].x, corner[c].y);
            else logic->CreateParticle(water->type, corner[c].x, corner[c].y);  // occupied, not a member
        }
        collider->pointOutputs[0].points.clear();
        collider->MarchingSquares(Group(), 0);
        std::string got;
        for (Vec2 p : Points()) got += label(p);
        EXPECT_EQ(got, segments) << "case " << state;
    }
}

TEST_F(ContourTest, TopPointOffsetUsesHalfTheCellHeightAndFarEdgesSitOneUnitOver) {
    MakeWorld(2, 2, 1, 1);
    MakeCollider({sand}, 1, {50, 200});  // cw = 0.5, ch = 2
    StartUp();
    logic->CreateParticle(sand->type, 1, 1);  // case 4: R, T
    collider->MarchingSquares(Group(), 0);
    // X = (0 - 1) / (100 / 50) = -0.5; Y = (0 - 1) / (100 / 200) = -2.
    const std::vector<Vec2> expected = {{0.5f, -1}, {0.5f, -1}};  // R (X + 1, Y + ch/2), T (X + ch/2, Y + 1)
    EXPECT_EQ(Points(), expected);
    collider->pointOutputs[0].points.clear();
    logic->DeleteParticle(1, 1);
    logic->CreateParticle(sand->type, 0, 0);  // case 1: B, L
    collider->MarchingSquares(Group(), 0);
    // B is (X + cw/2, Y) = (-0.5 + 0.25, -2) and L is (X, Y + ch/2) = (-0.5, -2 + 1).
    const std::vector<Vec2> caseOne = {{-0.25f, -2}, {-0.5f, -1}};
    EXPECT_EQ(Points(), caseOne);
}

TEST_F(ContourTest, AGridOfHeightOneHasNoSegments) {
    MakeWorld(25, 1, 25, 1);
    MakeCollider({sand});
    StartUp();
    for (int x = 0; x < 25; x += 2) logic->CreateParticle(sand->type, x, 0);
    // A square takes its corners from two rows, so one row gives no square, whatever it holds.
    collider->MarchingSquares(Group(), 0);
    EXPECT_TRUE(Points().empty());
}

TEST_F(ContourTest, MembershipFollowsTheGroupsMaterials) {
    MakeWorld(10, 10, 10, 10);
    MakeCollider({sand, water});
    StartUp();
    logic->CreateParticle(water->type, 2, 2);
    logic->CreateParticle(solid->type, 3, 3);
    EXPECT_TRUE(collider->CheckForParticleInGroup(2, 2, Group()));
    EXPECT_FALSE(collider->CheckForParticleInGroup(3, 3, Group()));
    EXPECT_FALSE(collider->CheckForParticleInGroup(4, 4, Group()));
    ParticleColliderGroup none;
    EXPECT_FALSE(collider->CheckForParticleInGroup(2, 2, none));
    ParticleColliderGroup withAir;
    // An empty cell gets no special treatment: (4, 4) fails the sand and water group but matches
    // one that lists air.
    withAir.particleObjects = {air};
    EXPECT_TRUE(collider->CheckForParticleInGroup(4, 4, withAir));
}

// ---------------------------------------------------------------- run filter

TEST_F(ContourTest, RunFilterKeepsOnlyCellsInSurvivingRunsBothWays) {
    MakeWorld(11, 11, 11, 11);
    MakeCollider({sand}, 1);
    StartUp();
    struct Case {
        const char* what;
        std::vector<Vec2i> cells;
        std::vector<Vec2i> kept;
    };
    // With minNeighbors 1 a run needs two cells, except that a single cell also passes where its
    // run touches the grid's edge. A cell is kept if its row run and its column run both pass. The
    // pair (3, 0), (4, 0) has a row run of two and column runs of one that start at row 0, so both
    // stay; (3, 0) alone fails on its row run.
    const std::vector<Case> cases = {
        {"a pair in row 5 has no vertical run", {{3, 5}, {4, 5}}, {}},
        {"a pair in row 0 starts its vertical runs at the edge", {{3, 0}, {4, 0}}, {{3, 0}, {4, 0}}},
        {"a lone cell in row 0 has too short a horizontal run", {{3, 0}}, {}},
        {"a lone cell in column 0 row 0 survives both ways", {{0, 0}}, {{0, 0}}},
        {"a pair at the right edge of the top row", {{9, 10}, {10, 10}}, {{9, 10}, {10, 10}}},
        {"a 2 x 2 block in the middle", {{4, 4}, {5, 4}, {4, 5}, {5, 5}}, {{4, 4}, {5, 4}, {4, 5}, {5, 5}}},
    };
    for (const Case& c : cases) {
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 11; ++x) logic->DeleteParticle(x, y);
        for (Vec2i p : c.cells) logic->CreateParticle(sand->type, p.x, p.y);
        Filter();
        int kept = 0;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 11; ++x) kept += Out(x, y) != 0;
        // The total rules out extra cells and the loop below checks the expected ones; together
        // they compare the whole grid.
        EXPECT_EQ(kept, static_cast<int>(c.kept.size())) << c.what;
        for (Vec2i p : c.kept) EXPECT_EQ(Out(p.x, p.y), sand->type) << c.what;
    }
}

TEST_F(ContourTest, RunsNeedMoreThanMinNeighborsCells) {
    MakeWorld(11, 11, 11, 11);
    MakeCollider({sand}, 2);
    StartUp();
    for (int y = 4; y <= 6; ++y)
        for (int x = 4; x <= 6; ++x) logic->CreateParticle(sand->type, x, y);
    Filter();
    EXPECT_EQ(Out(5, 5), sand->type);  // runs of 3 = 1 + 2
    // A run now needs four cells, so the 3 x 3 block fails both ways, and the sand written by the
    // first Filter is replaced with 0.
    Group().minNeighbors = 3;
    Filter();
    EXPECT_EQ(Out(5, 5), 0);
    EXPECT_EQ(Out(4, 4), 0);
}

TEST_F(ContourTest, NonMembersBreakRunsAndAreNeverCopied) {
    MakeWorld(11, 11, 11, 11);
    MakeCollider({sand}, 1);
    StartUp();
    // Water at x = 5 splits the row into two sand runs of five, 0 to 4 and 6 to 10, both long
    // enough.
    for (int x = 0; x < 11; ++x) logic->CreateParticle(x == 5 ? water->type : sand->type, x, 0);
    Filter();
    for (int x = 0; x < 11; ++x) EXPECT_EQ(Out(x, 0), x == 5 ? 0 : sand->type) << x;
}

TEST_F(ContourTest, MinNeighborsZeroCopiesEveryParticleAndKeepsStaleEntries) {
    MakeWorld(11, 11, 11, 11);
    // With 0 neither run length nor membership is tested, and empty cells are skipped, so a cell
    // that was filled before keeps its entry.
    MakeCollider({sand}, 0);
    StartUp();
    logic->CreateParticle(sand->type, 5, 5);
    logic->CreateParticle(water->type, 7, 7);  // not a member: copied all the same
    Filter();
    EXPECT_EQ(Out(5, 5), sand->type);
    EXPECT_EQ(Out(7, 7), water->type);
    logic->DeleteParticle(5, 5);
    Filter();
    EXPECT_EQ(Out(5, 5), sand->type);  // the emptied cell keeps its last material
}

TEST_F(ContourTest, AGroupWithoutMaterialsFiltersEverythingOut) {
    MakeWorld(11, 11, 11, 11);
    MakeCollider({}, 1);
    StartUp();
    // A lone member in this corner would survive the filter, so the 0 comes from the empty
    // material list.
    logic->CreateParticle(sand->type, 0, 0);
    Filter();
    EXPECT_EQ(Out(0, 0), 0);
    collider->MarchingSquares(Group(), 0);
    EXPECT_TRUE(Points().empty());
}

// ---------------------------------------------------------------- scheduling

TEST_F(ContourTest, WithTwoSkippedStepsRunsHappenOnSteps147) {
    MakeWorld(25, 25);
    MakeCollider({sand});
    collider->skipPhysicsFrames = 2;
    std::vector<int64_t> runsAfterStep;
    for (int step = 1; step <= 8; ++step) {
        Frames(1, engine->fixedDeltaTime);  // one physics step per frame
        runsAfterStep.push_back(collider->runCount());
    }
    EXPECT_EQ(runsAfterStep, (std::vector<int64_t>{1, 1, 1, 2, 2, 2, 3, 3}));
}

TEST_F(ContourTest, EachRunReplacesThePointsAndFiltersEveryGroup) {
    MakeWorld(25, 25);
    MakeCollider({sand});
    ParticleColliderGroup waterGroup;
    waterGroup.particleObjects = {water};
    // Added before the first frame, because start-up allocates one point output per group.
    collider->groups.push_back(std::move(waterGroup));
    logic->CreateParticle(solid->type, 10, 0);  // solid does not move
    logic->CreateParticle(solid->type, 11, 0);
    collider->groups[0].particleObjects = {solid};
    Frames(1, engine->fixedDeltaTime);
    ASSERT_EQ(collider->pointOutputs.size(), 2u);
    const size_t first = Points(0).size();
    EXPECT_EQ(first, 3u * 2);  // a pair on the floor: cases 2, 3, 1 in the squares above it
    EXPECT_TRUE(Points(1).empty());
    EXPECT_EQ(Group(0).outputParticles(10, 0), solid->type);
    Frames(1, engine->fixedDeltaTime);
    EXPECT_EQ(Points(0).size(), first);  // cleared, not appended to
}

// ---------------------------------------------------------------- debug overlay

TEST_F(ContourTest, OverlayShowsTheFirstGroupsSegmentsWhileToggledOnAndTheSourceRuns) {
    ui::InstallInputAndUi(*engine);  // frames read the keys fed below
    MakeWorld(25, 25);
    MakeCollider({solid});
    logic->CreateParticle(solid->type, 12, 12);
    ContourDebugOverlay* overlay = nullptr;
    {
        Engine::DeferScope defer(*engine);
        overlay = GameObject::Create("Overlay")->AddComponent<ContourDebugOverlay>();
        overlay->contours = collider;
    }
    Frames(2, engine->fixedDeltaTime);
    EXPECT_EQ(overlay->segmentCount(), 0);  // off by default
    Input::FeedKey(KeyCode::C, true);
    Frames(1, engine->fixedDeltaTime);
    // C toggles on the press, so the overlay stays on after the release.
    Input::FeedKey(KeyCode::C, false);
    // The run filter would drop this lone grain, yet all four segments appear: the contour is
    // taken from the particle grid and not from outputParticles.
    EXPECT_EQ(overlay->segmentCount(), 4);  // the grain's diamond
    collider->SetEnabled(false);
    Frames(1, engine->fixedDeltaTime);
    EXPECT_EQ(overlay->segmentCount(), 0);
    collider->SetEnabled(true);
    Frames(1, engine->fixedDeltaTime);
    EXPECT_EQ(overlay->segmentCount(), 4);
}

TEST_F(ContourTest, OverlayCanStartVisible) {
    MakeWorld(25, 25);
    MakeCollider({solid});
    logic->CreateParticle(solid->type, 3, 3);
    ContourDebugOverlay::showAtStart = true;
    ContourDebugOverlay* overlay = nullptr;
    {
        Engine::DeferScope defer(*engine);
        overlay = GameObject::Create("Overlay")->AddComponent<ContourDebugOverlay>();
        overlay->contours = collider;
    }
    // The flag is static, so it is reset to keep it from reaching overlays in other tests. This
    // overlay has taken it by the time the scope above closes, so the reset does not hide it.
    ContourDebugOverlay::showAtStart = false;
    Frames(1, engine->fixedDeltaTime);
    EXPECT_EQ(overlay->segmentCount(), 4);
}

}  // namespace
}  // namespace sandsmash
