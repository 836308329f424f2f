/*
 * Tests the brush in two layers: the cell geometry on its own (disc offsets, line plotting,
 * viewport mapping), then a `DrawParticles` component painting into a 50 x 50 world. In the second
 * layer input is fed first, `Step` turns it into the current frame and runs the brush once, and
 * the grid, the log or the preferences are then checked. The brush remembers its last position
 * between steps, so many tests first move the pointer with no button held. Picks are counted in
 * the preferences, and that count also decides what a pick does.
 */
#include <set>
#include <utility>
#include <vector>

#include "engine/core/PreferenceStore.h"
#include "sandbox/BrushGeometry.h"
#include "sandbox/DrawParticles.h"
#include "engine/ui/UiBuilder.h"
#include "tests/sandbox/SandboxFixture.h"

namespace sandsmash {
namespace {

using Cells = std::vector<std::pair<int, int>>;

// Keeps the cells in plotting order, so a test can check both ends and the direction of a tie. The
// brush tests also use it to work out which cells a stroke should fill.
Cells LineCells(int x0, int y0, int x1, int y1) {
    Cells cells;
    brush::BresenhamLine(x0, y0, x1, y1, [&](int x, int y) { cells.emplace_back(x, y); });
    return cells;
}

// ---------------------------------------------------------------- geometry

TEST(BrushGeometry, DiscCellsPerThicknessFollowTheTable) {
    // The counts fit a t x t square of offsets less those too far from the centre. Thickness 4 has
    // 16 offsets and loses only (-2, -2), leaving 15; thickness 5 loses its four corners, leaving
    // 21. Zero and negative thicknesses give no cells.
    const std::vector<std::pair<int, int>> table = {{-3, 0}, {0, 0}, {1, 1}, {2, 4}, {3, 9},
                                                    {4, 15}, {5, 21}, {6, 31}, {7, 37}, {8, 51}};
    for (auto [t, cells] : table) EXPECT_EQ(brush::DiscCellCount(t), cells) << "thickness " << t;
}

TEST(BrushGeometry, EvenThicknessesReachOneCellFurtherDownAndLeft) {
    std::set<std::pair<int, int>> offsets;
    brush::ForEachDiscOffset(4, [&](int dx, int dy) { offsets.emplace(dx, dy); });
    EXPECT_TRUE(offsets.count({-2, 0}) && offsets.count({0, -2}) && offsets.count({1, 1}));
    EXPECT_FALSE(offsets.count({-2, -2}));  // 8 > r² + 1 = 5
    EXPECT_FALSE(offsets.count({2, 0}));    // beyond ceil(4 / 2) - 1
    EXPECT_TRUE(offsets.count({-2, 1}));    // 5 is not above 5
}

TEST(BrushGeometry, LineTieBreaksStepXFirst) {
    struct Case {
        int x0, y0, x1, y1;
        Cells cells;
    };
    // From (0, 0) to (2, 1) the exact line passes y = 0.5 at x = 1, a tie that goes to (1, 1);
    // from the other end it goes to (1, 0). A stroke and its reverse may therefore fill different
    // cells.
    const std::vector<Case> cases = {
        {3, 3, 3, 3, {{3, 3}}},
        {0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
        {2, 1, 0, 0, {{2, 1}, {1, 0}, {0, 0}}},  // reversed, the tie falls the other way
        {0, 0, 1, 2, {{0, 0}, {1, 1}, {1, 2}}},
        {0, 0, 4, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {0, 0, -2, 2, {{0, 0}, {-1, 1}, {-2, 2}}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LineCells(c.x0, c.y0, c.x1, c.y1), c.cells)
            << "(" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", " << c.y1 << ")";
}

TEST(BrushGeometry, EveryLineIsConnectedAndPlotsEachCellOnceEndsIncluded) {
    for (int x0 = -3; x0 <= 3; ++x0)
        for (int y0 = -3; y0 <= 3; ++y0)
            for (int x1 = -5; x1 <= 5; ++x1)
                for (int y1 = -5; y1 <= 5; ++y1) {
                    const Cells cells = LineCells(x0, y0, x1, y1);
                    ASSERT_EQ(cells.front(), std::make_pair(x0, y0));
                    ASSERT_EQ(cells.back(), std::make_pair(x1, y1));
                    // The longer axis moves by one on each step, so (0, 0) to (4, 2) takes max(4,
                    // 2) + 1 = 5 cells. With the neighbour and uniqueness checks below, this rules
                    // out gaps and repeats.
                    ASSERT_EQ(cells.size(), size_t(std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1));
                    for (size_t i = 1; i < cells.size(); ++i) {
                        ASSERT_LE(std::abs(cells[i].first - cells[i - 1].first), 1);
                        ASSERT_LE(std::abs(cells[i].second - cells[i - 1].second), 1);
                    }
                    const std::set<std::pair<int, int>> unique(cells.begin(), cells.end());
                    ASSERT_EQ(unique.size(), cells.size());
                }
}

TEST(BrushGeometry, ViewportEdgesMapOneCellOutsideTheGrid) {
    // Positions are clamped to 0..1, scaled and truncated: 0.999 * 350 = 349.65 gives row 349, and
    // 0.0049 * 200 = 0.98 gives column 0. Exactly 1 gives the grid size itself, one past the last
    // valid index, so callers must expect a cell outside the grid.
    EXPECT_EQ(brush::ViewportToCell({0, 0}, 200, 350), Vec2i(0, 0));
    EXPECT_EQ(brush::ViewportToCell({1, 1}, 200, 350), Vec2i(200, 350));
    EXPECT_EQ(brush::ViewportToCell({1.7f, -0.4f}, 200, 350), Vec2i(200, 0));
    EXPECT_EQ(brush::ViewportToCell({0.5f, 0.999f}, 200, 350), Vec2i(100, 349));
    EXPECT_EQ(brush::ViewportToCell({0.0049f, 0.5f}, 200, 350), Vec2i(0, 175));
}

// ---------------------------------------------------------------- the brush in a world

class BrushTest : public testing::SandboxTest {
protected:
    // The order of `particleObjects` fixes the indices the tests rely on: 0 sand, 1 water, 2
    // solid, 3 tree. The defer scope lasts to the end of this method, so the brush has all its
    // settings before the scope closes.
    void SetUp() override {
        SandboxTest::SetUp();
        MakeWorld(50, 50);
        Engine::DeferScope defer(*engine);
        panel = GameObject::Create("UnlockPanel");
        panel->SetActive(false);
        brush = GameObject::Create("Brush")->AddComponent<DrawParticles>();
        brush->particleLogic = logic;
        brush->particleObjects = {sand, water, solid, tree};
        brush->UnlockAction = panel;
        brush->TreeUp = std::make_shared<Image>(4, 4);
        brush->TreeDown = std::make_shared<Image>(4, 4);
    }

    // The viewport point at the centre of a cell.
    Vec2 At(int x, int y) const { return {(x + 0.5f) / 50.0f, (y + 0.5f) / 50.0f}; }
    // One brush frame: what was fed since the last frame becomes this frame's input.
    void Step(Vec2 viewport) {
        // Fed events count only once a frame has begun, so this must come before the brush runs.
        // Neither `Frames` nor `ChunkUpdateStep` is called here, which lets the tests count cells
        // exactly where they were painted.
        Input::BeginFrame(1.0f / 60.0f);
        brush->BrushStep(viewport);
    }
    // The pixel position matters only for hits on UI elements; the painted cell comes from the
    // viewport point given to `Step`.
    void Primary(bool down) { Input::FeedMouseButton(0, down, {10, 10}); }
    void Secondary(bool down) { Input::FeedMouseButton(1, down, {10, 10}); }
    // A stroke with the primary button from a to b: down at a, moved to b, released.
    void Stroke(Vec2i a, Vec2i b) {
        // The last step lets the brush see the release, and leaves its remembered position at b. A
        // following mouse press elsewhere is joined to b by a line.
        Primary(true);
        Step(At(a.x, a.y));
        Step(At(b.x, b.y));
        Primary(false);
        Step(At(b.x, b.y));
    }
    uint8_t TypeAt(int x, int y) const { return logic->particles(x, y).type; }
    // The sixth pick opens the unlock panel instead of selecting, so a test that needs its next
    // pick to take effect sets the count back to 0 first.
    void ResetPickCounter() { Prefs().SetInt("SandBoxSelect", 0); }

    DrawParticles* brush = nullptr;
    GameObject* panel = nullptr;
};

TEST_F(BrushTest, PaintedCellsPerThicknessFollowTheDiscTable) {
    const std::vector<std::pair<int, int>> table = {{0, 0}, {1, 1}, {2, 4}, {3, 9}, {4, 15},
                                                    {5, 21}, {6, 31}, {7, 37}, {8, 51}};
    for (auto [t, cells] : table) {
        // R is let go before painting because a clear runs after the stroke of its own frame and
        // would wipe the disc. This step also brings the pointer to the cell without a button, so
        // the press paints one disc and no line.
        Input::FeedKey(KeyCode::R, true);  // clear between cases
        Step(At(25, 25));
        Input::FeedKey(KeyCode::R, false);
        brush->thickness = t;
        Primary(true);
        Step(At(25, 25));
        Primary(false);
        Step(At(25, 25));
        EXPECT_EQ(Count(sand), cells) << "thickness " << t;
    }
}

TEST_F(BrushTest, ThicknessOnePaintsExactlyTheLineBetweenFrames) {
    Stroke({10, 10}, {14, 12});
    for (auto [x, y] : LineCells(10, 10, 14, 12)) EXPECT_EQ(TypeAt(x, y), sand->type) << x << "," << y;
    EXPECT_EQ(Count(sand), 5);
}

// A frame that brings several pointer positions paints along all of them, and
// a touch that starts in such a frame starts its stroke where it went down.
TEST_F(BrushTest, AStrokePaintsAlongEveryPointOfTheFramesPath) {
    Primary(true);
    Step(At(10, 10));
    Input::BeginFrame(1.0f / 60.0f);
    // The second argument lists the points passed before the final one, so the path runs (10, 10),
    // (20, 30), (30, 10). Cell (20, 10) lies on the direct line between the ends and must stay
    // empty. `Step` takes no such list, hence the separate `BeginFrame`.
    brush->BrushStep(At(30, 10), {At(20, 30)});
    for (auto [x, y] : LineCells(10, 10, 20, 30)) EXPECT_EQ(TypeAt(x, y), sand->type) << x << "," << y;
    for (auto [x, y] : LineCells(20, 30, 30, 10)) EXPECT_EQ(TypeAt(x, y), sand->type) << x << "," << y;
    EXPECT_EQ(TypeAt(20, 10), 0) << "not the straight chord";
    Primary(false);
    Step(At(30, 10));

    // A finger down, dragged and lifted between two frames.
    Input::FeedKey(KeyCode::R, true);
    Step(At(30, 10));
    Input::FeedKey(KeyCode::R, false);
    Input::FeedPointerDown(0, {1, 1});
    Input::BeginFrame(1.0f / 60.0f);
    // The pointer was last at (30, 10), but the touch begins at the first listed point, (5, 40),
    // then goes through (5, 20) to (40, 40).
    brush->BrushStep(At(40, 40), {At(5, 40), At(5, 20)});
    for (auto [x, y] : LineCells(5, 40, 5, 20)) EXPECT_EQ(TypeAt(x, y), sand->type) << x << "," << y;
    for (auto [x, y] : LineCells(5, 20, 40, 40)) EXPECT_EQ(TypeAt(x, y), sand->type) << x << "," << y;
}

TEST_F(BrushTest, APointerHeldStillPaintsTheDiscEveryFrame) {
    brush->thickness = 3;
    Primary(true);
    Step(At(20, 20));
    EXPECT_EQ(Count(sand), 9);
    // A line from a cell to itself still plots that cell, so an unmoved pointer stamps its disc
    // again and fills the hole.
    logic->DeleteParticle(20, 20);
    Step(At(20, 20));
    EXPECT_EQ(TypeAt(20, 20), sand->type);
}

TEST_F(BrushTest, AStrokeFromTheGridEdgeStartsOverWithoutAJoiningLine) {
    Primary(true);
    Step(At(0, 5));
    EXPECT_EQ(Count(sand), 1);  // (0, 5) itself: the first frame starts at (0, 0) and restarts
    // The previous cell (0, 5) has x = 0 and so counts as an edge. The stroke starts over at (30,
    // 30) and adds one cell, where a joining line would have added 30.
    Step(At(30, 30));
    EXPECT_EQ(Count(sand), 2);
    EXPECT_EQ(TypeAt(30, 30), sand->type);
    EXPECT_EQ(brush->previousMousePos, Vec2i(30, 30));
}

TEST_F(BrushTest, LeavingTheViewOverAnyEdgeEndsTheStrokeThere) {
    struct Case {
        const char* edge;
        Vec2 outside;  // viewport point past the edge
        Vec2i cell;    // where it lands: on the edge or one past it
    };
    const float row = At(0, 20).y, column = At(20, 0).x;
    const std::vector<Case> cases = {{"left", {-0.3f, row}, {0, 20}},
                                     {"right", {1.4f, row}, {50, 20}},
                                     {"bottom", {column, -0.5f}, {20, 0}},
                                     {"top", {column, 1.2f}, {20, 50}}};
    for (const Case& c : cases) {
        // Each edge starts from an empty grid, because the counts below include all sand. The
        // pointer is then brought back to (20, 20) without a button, so the press does not join to
        // where the last case ended.
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) logic->DeleteParticle(x, y);
        Step(At(20, 20));  // the pointer arrives without a button
        Primary(true);
        Step(At(20, 20));
        Step(c.outside);  // the line up to the edge is still drawn
        EXPECT_EQ(brush->currentMousePos, c.cell) << c.edge;
        // The count is measured because it differs by edge: the line to column 0 has 21 cells,
        // while the line to column 50 has 30 inside the grid, its last cell being outside.
        const int atEdge = Count(sand);
        Step(At(33, 37));  // back in, held down all along: no line from the edge
        EXPECT_EQ(Count(sand), atEdge + 1) << c.edge;
        EXPECT_EQ(TypeAt(33, 37), sand->type) << c.edge;
        Primary(false);
        Step(At(33, 37));
    }
}

TEST_F(BrushTest, AMousePressAfterAMoveWhileUpPaintsTheJoiningLine) {
    Stroke({10, 10}, {10, 12});
    EXPECT_EQ(Count(sand), 3);
    // The joining line from (10, 12) to (20, 12) has 11 cells, but the first already holds sand,
    // so only 10 are added.
    Stroke({20, 12}, {20, 12});  // the pointer moved while up; the next press joins
    EXPECT_EQ(Count(sand), 3 + 10);
}

// A finger that comes down starts its own stroke where it lands; the stroke
// goes on only while it stays down. (Joining each touch to the end of the last
// one drew lines across the canvas on a phone: four taps made an hourglass.)
TEST_F(BrushTest, EachTouchStartsItsOwnStroke) {
    // Two steps follow the lift because the first still counts as down. The second gives the brush
    // a frame without a touch, so the next call begins a new stroke.
    auto touch = [&](Vec2i a, Vec2i b) {
        Input::FeedPointerDown(0, {100, 100});
        Step(At(a.x, a.y));
        Input::FeedPointerMove(0, {110, 100});
        Step(At(b.x, b.y));
        Input::FeedPointerUp(0);
        Step(At(b.x, b.y));  // the frame the finger lifts still counts as down
        Step(At(b.x, b.y));
    };
    touch({10, 10}, {10, 12});
    EXPECT_EQ(Count(sand), 3);
    for (Vec2i tap : {Vec2i{30, 30}, Vec2i{40, 10}, Vec2i{20, 40}}) touch(tap, tap);
    EXPECT_EQ(Count(sand), 3 + 3);  // three single cells, no lines between them
    EXPECT_EQ(TypeAt(30, 30), sand->type);
    // This is the midpoint of a line from (30, 30) to (40, 10), so it would hold sand if two taps
    // had been joined.
    EXPECT_EQ(TypeAt(35, 20), 0);
    // Moving while down is still one stroke.
    touch({5, 30}, {9, 30});
    EXPECT_EQ(Count(sand), 6 + 5);
}

TEST_F(BrushTest, PointerAtTheRightEdgeMapsToSimWidthAndPaintsTheDiscPartInside) {
    brush->thickness = 3;
    Primary(true);
    // Thickness 3 covers offsets -1 to 1, so a disc centred on column 50 spans 49 to 51 and only
    // column 49 can be painted.
    Step({1.0f, At(0, 20).y});
    EXPECT_EQ(brush->currentMousePos, Vec2i(50, 20));
    EXPECT_EQ(Count(sand), 3);  // column 49, rows 19..21
    for (int y = 19; y <= 21; ++y) EXPECT_EQ(TypeAt(49, y), sand->type);
}

TEST_F(BrushTest, EraseModesFollowTheButtonsHeld) {
    // Eleven solid cells in row 20 make erasing countable, and material 0 is sand, so a stroke
    // that painted instead of erasing would show up in the sand count.
    for (int x = 5; x <= 15; ++x) logic->CreateParticle(solid->type, x, 20);
    brush->numKeyPressed = 0;

    // Neither button and no touch: nothing changes.
    Step(At(6, 20));
    Step(At(8, 20));
    EXPECT_EQ(Count(solid), 11);

    // The secondary button deletes even with erase mode off.
    Step(At(5, 20));  // the pointer arrives without a button
    Secondary(true);
    // Cells 5 to 7 go, leaving 11 - 3 = 8. Had the pointer not returned to 5 before the press, the
    // line from its last cell, 8, would have removed that one too.
    Step(At(5, 20));
    Step(At(7, 20));
    Secondary(false);
    Step(At(7, 20));
    EXPECT_EQ(Count(solid), 8);
    EXPECT_EQ(Count(sand), 0);

    // Erase mode turns the primary button into an eraser.
    ResetPickCounter();
    brush->GetAlphaInput(11);
    EXPECT_TRUE(brush->EreasePressed);
    // Moves the pointer from 7 to 10 with no button held; otherwise the press would join the two
    // and also erase 8 and 9. The stroke then removes 10 to 12, leaving 5.
    Step(At(10, 20));
    Stroke({10, 20}, {12, 20});
    EXPECT_EQ(Count(solid), 5);
    EXPECT_EQ(Count(sand), 0);
}

TEST_F(BrushTest, ATouchPaintsLikeThePrimaryButton) {
    // The pointer id is 3 rather than 0, so painting must not depend on the first finger.
    Input::FeedPointerDown(3, {100, 100});
    Step(At(12, 12));
    Step(At(12, 14));
    EXPECT_EQ(Count(sand), 3);
}

TEST_F(BrushTest, RClearsTheGridAfterTheStrokeOfTheSameFrame) {
    for (int x = 0; x < 50; ++x) logic->CreateParticle(water->type, x, 0);
    Primary(true);
    Input::FeedKey(KeyCode::R, true);
    Step(At(25, 25));
    // Clearing before the stroke would leave the sand cell at (25, 25), so a count of zero proves
    // the order.
    EXPECT_EQ(Occupied(), 0);
}

TEST_F(BrushTest, SpaceLogsTheCellUnderThePointer) {
    logic->CreateParticle(sand->type, 3, 4);
    Input::FeedKey(KeyCode::Space, true);
    Step(At(3, 4));
    EXPECT_TRUE(log->Contains("Pos: (3, 4); Name: Sand (ParticleObject); Particle updated: False; "
                              "WasChunkUpdated(): True; C upd: True; Cupd last True"))
        << (log->Lines().empty() ? "" : log->Lines().back().text);
    Input::FeedKey(KeyCode::Space, false);
    Step(At(3, 4));
    // One step only moves a set flag from `updated` to `updatedLastFrame`; it takes a second to
    // clear that one as well, so that all the chunk fields read False.
    logic->ChunkUpdateStep();  // updatedLastFrame := updated, updated := false
    logic->ChunkUpdateStep();
    Input::FeedKey(KeyCode::Space, true);
    Step(At(40, 30));
    EXPECT_TRUE(log->Contains("Pos: (40, 30); Name: Air (ParticleObject); Particle updated: False; "
                              "WasChunkUpdated(): False; C upd: False; Cupd last False"));
}

TEST_F(BrushTest, SpaceOutsideTheGridLogsNothing) {
    Input::FeedKey(KeyCode::Space, true);
    // This maps to cell (50, 25), one column past the grid, where there is no particle to report.
    // The `rfind` with position 0 matches only lines that begin with the text.
    Step({1.0f, 0.5f});
    for (const auto& line : log->Lines()) EXPECT_EQ(line.text.rfind("Pos:", 0), std::string::npos);
}

TEST_F(BrushTest, EverySixthPickOpensTheUnlockPanelAndChangesNothing) {
    // The picks are 1, 2, 0, 1, 2, so material 2 is selected and the count stands at 5. The sixth
    // sets the count back to 0 and leaves both the material and erase mode as they were.
    for (int pick = 1; pick <= 5; ++pick) brush->GetAlphaInput(pick % 3);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(brush->numKeyPressed, 5 % 3);
    brush->GetAlphaInput(11);  // the sixth: the panel, not the eraser
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_FALSE(brush->EreasePressed);
    EXPECT_EQ(brush->numKeyPressed, 5 % 3);
    EXPECT_EQ(Prefs().GetInt("SandBoxSelect"), 0);
    brush->GetAlphaInput(0);  // the seventh takes effect again
    EXPECT_EQ(brush->numKeyPressed, 0);
    EXPECT_EQ(Prefs().GetInt("SandBoxSelect"), 1);
    EXPECT_TRUE(log->Contains("Selected Sand"));
}

TEST_F(BrushTest, ThePickCounterSurvivesARestartOfTheApp) {
    brush->GetAlphaInput(1);
    brush->GetAlphaInput(2);
    brush->GetAlphaInput(1);
    // The app ends and starts again: the store is reopened from its file.
    Prefs().OpenInMemory();
    Prefs().Open(temp->File("prefs.db"));
    EXPECT_EQ(Prefs().GetInt("SandBoxSelect"), 3);
    brush->GetAlphaInput(0);
    brush->GetAlphaInput(0);
    EXPECT_FALSE(panel->activeSelf());
    brush->GetAlphaInput(0);
    EXPECT_TRUE(panel->activeSelf());
}

TEST_F(BrushTest, PickNumbersSelectMaterialsEraserAndTreeLooks) {
    struct Case {
        int number;
        int index;
        bool erase;
    };
    // Numbers beyond the four materials end at the nearest valid index: 10 and 100 give 3, -4
    // gives 0. Number 11 also switches erase mode on, and the others switch it off.
    const std::vector<Case> cases = {{0, 0, false}, {2, 2, false}, {3, 3, false}, {10, 3, false},
                                     {11, 3, true}, {12, 3, false}, {13, 3, false}, {14, 3, false},
                                     {100, 3, false}, {-4, 0, false}};
    for (const Case& c : cases) {
        // There are ten cases, so without the reset the sixth would open the panel. Index 1 is
        // expected by none of them, and erase mode starts as the opposite of what is expected, so
        // a pick that wrote nothing would fail.
        ResetPickCounter();
        brush->numKeyPressed = 1;
        brush->EreasePressed = !c.erase;
        brush->GetAlphaInput(c.number);
        EXPECT_EQ(brush->numKeyPressed, c.index) << "number " << c.number;
        EXPECT_EQ(brush->EreasePressed, c.erase) << "number " << c.number;
    }
}

TEST_F(BrushTest, TreePicksSwapTheLookOfMaterialThree) {
    // Both images are the same size and blank, so the checks compare pointers, not content. Each
    // pick logs the selection, even though the material index stays at 3.
    brush->GetAlphaInput(12);
    EXPECT_EQ(brush->numKeyPressed, 3);
    EXPECT_EQ(tree->texture, brush->TreeUp);
    brush->GetAlphaInput(13);
    EXPECT_EQ(brush->numKeyPressed, 3);
    EXPECT_EQ(tree->texture, brush->TreeDown);
    brush->GetAlphaInput(12);
    EXPECT_EQ(tree->texture, brush->TreeUp);
    EXPECT_EQ(log->Count("Selected Tree"), 3);
}

TEST_F(BrushTest, ThicknessSliderTruncatesTowardZero) {
    const std::vector<std::pair<float, int>> table = {{2.9f, 2}, {1.0f, 1}, {0.99f, 0}, {-1.5f, -1}, {8.0f, 8}};
    for (auto [value, t] : table) {
        brush->GetScrollThickness(value);
        EXPECT_EQ(brush->thickness, t) << value;
    }
    // 0.5 truncates to thickness 0, whose disc has no cells, so a held button paints nothing.
    brush->GetScrollThickness(0.5f);
    Primary(true);
    Step(At(10, 10));
    EXPECT_EQ(Count(sand), 0);
}

TEST_F(BrushTest, WheelCyclesTheMaterialUnlessShiftOrControlIsHeld) {
    Input::FeedWheel({0, 1});
    Input::BeginFrame(1.0f / 60.0f);
    brush->GetScrollInput();
    EXPECT_EQ(brush->numKeyPressed, 1);
    EXPECT_TRUE(log->Contains("Selected Water"));

    Input::FeedKey(KeyCode::LeftShift, true);
    Input::FeedWheel({0, 1});
    Input::BeginFrame(1.0f / 60.0f);
    brush->GetScrollInput();
    EXPECT_EQ(brush->numKeyPressed, 1);
    Input::FeedKey(KeyCode::LeftShift, false);

    // Starting from material 1, the first notch down reaches 0 and the other two have nowhere to
    // go.
    for (int i = 0; i < 3; ++i) {
        Input::FeedWheel({0, -1});
        Input::BeginFrame(1.0f / 60.0f);
        brush->GetScrollInput();
    }
    EXPECT_EQ(brush->numKeyPressed, 0);  // clamped at the first material
    EXPECT_EQ(Prefs().GetInt("SandBoxSelect"), 0);  // the wheel is not a pick

    const int lines = static_cast<int>(log->Lines().size());
    Input::BeginFrame(1.0f / 60.0f);
    brush->GetScrollInput();
    EXPECT_EQ(static_cast<int>(log->Lines().size()), lines);  // no wheel: no log
}

TEST_F(BrushTest, OnlyTheLeftShiftAndControlKeysHoldTheWheelBack) {
    const std::vector<std::pair<KeyCode, bool>> table = {{KeyCode::LeftShift, true},
                                                         {KeyCode::LeftControl, true},
                                                         {KeyCode::RightShift, false},
                                                         {KeyCode::RightControl, false}};
    for (auto [key, blocks] : table) {
        // Each row starts at material 1, so one notch up gives 2 when the key does not block it.
        // The key is released and a further frame begun at the end, so that it is not still held
        // in the next row.
        brush->numKeyPressed = 1;
        Input::FeedKey(key, true);
        Input::FeedWheel({0, 1});
        Input::BeginFrame(1.0f / 60.0f);
        brush->GetScrollInput();
        EXPECT_EQ(brush->numKeyPressed, blocks ? 1 : 2) << static_cast<int>(key);
        Input::FeedKey(key, false);
        Input::BeginFrame(1.0f / 60.0f);
    }
}

TEST_F(BrushTest, PointerOverAUiElementIsReportedAndCanKeepTheBrushOff) {
    GameObject* canvas = ui::CreateCanvas("Canvas");
    ui::Image* button = ui::CreateImage(canvas, "Button", Rgba::White());
    button->rect().Place({0, 0}, {0, 0}, {400, 400});  // the bottom-left 200 x 200 pixels
    Frames(1);
    brush->Start();  // UILayer, as before the first frame
    Input::FeedMouseMove({50, 50});
    Input::BeginFrame(1.0f / 60.0f);
    EXPECT_TRUE(brush->IsPointerOverUIElement());
    // The result is false although the pointer is still over the button, so this overload judges
    // the argument it is given and not the current pointer.
    EXPECT_FALSE(brush->IsPointerOverUIElement({}));
    Input::FeedMouseMove({400, 700});
    Input::BeginFrame(1.0f / 60.0f);
    EXPECT_FALSE(brush->IsPointerOverUIElement());

    // The original behaviour paints under widgets; the opt-out does not.
    logic->ChunkUpdateStep();
    Input::FeedMouseMove({50, 50});
    // This press feeds pixel (10, 10), which is also inside the button, so the pointer is over the
    // widget in both steps and only `paintUnderUI` makes the difference.
    Primary(true);
    Step(At(20, 30));
    EXPECT_EQ(TypeAt(20, 30), sand->type);
    logic->DeleteParticle(20, 30);
    brush->paintUnderUI = false;
    Step(At(20, 30));
    EXPECT_EQ(TypeAt(20, 30), 0);
    EXPECT_EQ(brush->currentMousePos, Vec2i(20, 30));  // the pointer is still followed
}

}  // namespace
}  // namespace sandsmash
