// The sandbox screen end to end: the real scene, driven by a replay script
// through the input and UI layers, rendered headless.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/audio/AudioClip.h"
#include "sandbox/BrushSound.h"
#include "sandbox/DrawParticles.h"
#include "sandbox/FallingSandScene.h"
#include "engine/services/Settings.h"
#include "sandbox/SandboxGallery.h"
#include "sandbox/SandboxWorldSize.h"
#include "sandbox/WorldFile.h"
#include "sandsim/ParticleLogic.h"
#include "sandsim/SandWorld.h"
#include "sandsim/WorkerPool.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/SceneReplayFixture.h"

namespace sandsmash {
namespace {

TEST(SandboxLayout, GridRowsAreWholeChunksClosestToThePlayAreasShape) {
    struct Case {
        Vec2 area;
        int rows;
    };
    const Case cases[] = {{{540, 600}, 225}, {{540, 945}, 350}, {{1080, 1500}, 275},
                          {{1080, 400}, 150}, {{300, 1200}, 400}, {{0, 0}, 350}};
    for (const Case& c : cases) EXPECT_EQ(SandboxGridSize(c.area), Vec2i(200, c.rows)) << c.area.x << "x" << c.area.y;
}

TEST(SandboxLayout, ThePlayAreaKeepsTheGridsShapeBetweenTheBars) {
    // 540 x 960 at canvas scale 0.5: bars of 95 and 280 pixels leave 540 x 585.
    const RectF wide = SandboxLayout::PlayArea({540, 960}, 0.5f, 190, 560, {200, 200});
    EXPECT_FLOAT_EQ(wide.y, 280 + (585 - 540) * 0.5f);
    EXPECT_FLOAT_EQ(wide.width, 540);
    EXPECT_FLOAT_EQ(wide.height, 540);
    const RectF tall = SandboxLayout::PlayArea({540, 960}, 0.5f, 190, 560, {200, 300});
    EXPECT_FLOAT_EQ(tall.height, 585);
    EXPECT_FLOAT_EQ(tall.width, 390);
    EXPECT_FLOAT_EQ(tall.x, 75);
}

class FallingSandSceneTest : public testing::SceneReplayTest<testing::EngineTest> {
protected:
    void SetUp() override {
        SceneReplayTest::SetUp();
        engine->AddScene(kFallingSandSceneName, BuildFallingSand);
        SandboxWorldSize::LargeChosen() = false;  // the choice lasts for the run: every test starts small
    }

    // Opens the scene with input and UI wired; Run feeds it replay scripts.
    void Open() {
        InstallReplay();
        engine->LoadScene(kFallingSandSceneName);
        Frames(1);
        logic = engine->FindObjectOfType<ParticleLogic>();
        brush = engine->FindObjectOfType<DrawParticles>();
        ASSERT_TRUE(logic && brush);
    }

    // Runs a script to its end (and one more frame); screenshots land in `shot`.
    void Run(const std::string& text) { RunReplay(text, {.file = "sandbox.replay"}); }

    // A horizontal stroke at screen height fy (fractions from the top).
    static std::string Stroke(float x0, float x1, float fy) {
        std::string s = "down " + std::to_string(x0) + " " + std::to_string(fy) + "\nwait 0.05\n";
        for (int i = 1; i <= 3; ++i)
            s += "move " + std::to_string(x0 + (x1 - x0) * i / 3) + " " + std::to_string(fy) + "\nwait 0.03\n";
        return s + "up\nwait 0.03\n";
    }

    int CountType(uint8_t type) const { return CountParticles(*logic)[type]; }

    ParticleLogic* logic = nullptr;
    DrawParticles* brush = nullptr;
};

TEST_F(FallingSandSceneTest, PickSandDrawAStrokeAndItFallsToTheFloor) {
    const std::string path = ShotPath("sandbox-sand.png");
    Open();
    Run("wait 0.3\nscreenshot " + ShotPath("sandbox-start.png") + "\nclick SandButton\nwait 0.2\n" + Stroke(0.3f, 0.7f, 0.3f) + "wait 5\nscreenshot " + path + "\n");

    ASSERT_EQ(brush->particleObjects.at(0)->name, "Sand");
    const uint8_t sand = brush->particleObjects[0]->type;
    EXPECT_EQ(logic->simWidth, 200);
    EXPECT_EQ(logic->simHeight % 25, 0);

    // Sand lies on the floor: every grain sits in the lowest rows, none in the air.
    int grains = 0, low = 0, others = 0;
    for (int y = 0; y < logic->simHeight; ++y)
        for (int x = 0; x < logic->simWidth; ++x) {
            const uint8_t t = logic->particles(x, y).type;
            if (t == sand) {
                ++grains;
                low += y < 12;
            } else if (t != 0) {
                ++others;
            }
        }
    EXPECT_GT(grains, 200);  // a stroke of about 80 cells, four cells thick
    EXPECT_EQ(low, grains);
    EXPECT_EQ(others, 0);  // the tap on the sand button painted nothing

    // The picture: sand colour along the floor of the play area, none above it.
    ASSERT_TRUE(shot);
    EXPECT_TRUE(std::filesystem::exists(path));
    auto sandy = [](Rgba8 p) { return p.r > 200 && p.g > 150 && p.b < 110; };
    // Rows of the screenshot (bottom-up) just above the toolbar and high in the play area.
    auto* canvas = engine->FindObjectOfType<ui::Canvas>();
    ASSERT_TRUE(canvas);
    // The world's camera draws the play area; its floor is the bottom of that view.
    const Camera* view = Camera::main();
    ASSERT_TRUE(view);
    const int floorY = static_cast<int>(view->rect.y * shot->height()) + 6;
    const int skyY = shot->height() / 2;
    int floorSand = 0, skySand = 0;
    for (int x = 0; x < shot->width(); ++x) {
        floorSand += sandy(shot->GetPixel32(x, floorY));
        skySand += sandy(shot->GetPixel32(x, skyY));
    }
    EXPECT_GT(floorSand, shot->width() / 5);
    EXPECT_EQ(skySand, 0);
}

// The gallery through a replay: save a world, open the sandbox afresh, load the
// slot, and the world is back; a full slot asks first and KEEP keeps it.
TEST_F(FallingSandSceneTest, GallerySavesAWorldThatLoadsBackAfterARestart) {
    Prefs().SetInt("SandBoxSelect", 0);
    Settings settings;
    settings.dataDir = temp->path().string();
    Settings::SetCurrent(settings);
    Open();
    Run("click SandButton\nwait 0.1\n" + Stroke(0.2f, 0.8f, 0.35f) + "click WaterButton\nwait 0.1\n" +
        Stroke(0.3f, 0.7f, 0.25f) + "wait 1\n");
    const uint8_t sand = brush->particleObjects.at(0)->type, water = brush->particleObjects.at(1)->type;
    Run("click SaveButton\nwait 0.2\nclick Slot1Button\nwait 0.2\n");
    const std::string slot = temp->File("worlds/slot1.world");
    WorldSnapshot saved;
    std::string error;
    ASSERT_TRUE(ReadWorldFile(slot, saved, error)) << error;
    int savedSand = 0, savedWater = 0;
    for (const auto& c : saved.cells) {
        savedSand += c.material && saved.materials[c.material - 1] == "Sand";
        savedWater += c.material && saved.materials[c.material - 1] == "Water";
    }
    EXPECT_GT(savedSand, 100);
    EXPECT_GT(savedWater, 100);

    // A full slot asks first; KEEP leaves the saved world as it was.
    std::ifstream before(slot, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    Run("click Slot1Button\nwait 0.2\n");
    GameObject* question = engine->Find("ReplacePanel");
    ASSERT_TRUE(question && question->activeInHierarchy());
    Run("click KeepButton\nwait 0.2\nclick CloseGalleryButton\nwait 0.2\n");
    std::ifstream after(slot, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), bytes);

    // The sandbox afresh: an empty world, then the slot brings it back.
    Open();
    EXPECT_EQ(CountType(sand) + CountType(water), 0);
    Run("click SaveButton\nwait 0.2\nclick LoadTabButton\nwait 0.2\nclick Slot1Button\nwait 0.2\n");
    EXPECT_EQ(CountType(sand), savedSand);
    EXPECT_EQ(CountType(water), savedWater);
    auto* gallery = engine->FindObjectOfType<SandboxGallery>();
    ASSERT_TRUE(gallery && gallery->panel.Get());
    EXPECT_FALSE(gallery->panel.Get()->activeSelf());
    Settings::SetCurrent(Settings{});
}

// Both gallery tabs read clearly whichever is chosen: each label stands out
// from its tab's fill by at least the 3 : 1 contrast of large text.
TEST_F(FallingSandSceneTest, TheGalleryTabsLabelsStandOutFromTheirFills) {
    Open();
    auto luminance = [](Rgba c) {
        auto lin = [](float v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
        return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
    };
    auto contrast = [&](Rgba a, Rgba b) {
        const float la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
    };
    Run("click SaveButton\nwait 0.2\n");
    for (const char* chosen : {"LoadTabButton", "SaveTabButton"}) {
        Run(std::string("click ") + chosen + "\nwait 0.2\n");
        for (const char* tab : {"SaveTabButton", "LoadTabButton"}) {
            GameObject* go = engine->Find(tab);
            ASSERT_TRUE(go) << tab;
            auto* fill = go->GetComponent<ui::Image>();
            auto* label = go->GetComponentInChildren<ui::Text>();
            ASSERT_TRUE(fill && label) << tab;
            EXPECT_GE(contrast(label->color, fill->color), 3.0f) << tab << " with " << chosen << " chosen";
        }
    }
}

// The large world: four times the cells at the same cell size, stepped in
// parallel; a stroke lands under the finger in the view over the world's
// middle and bottom; two fingers zoom without painting; the gallery saves it
// and opens it again at its own size from the small world.
TEST_F(FallingSandSceneTest, LargeWorldPaintsUnderTheFingerZoomsAndReopensLarge) {
    Prefs().SetInt("SandBoxSelect", 0);
    Settings settings;
    settings.dataDir = temp->path().string();
    Settings::SetCurrent(settings);
    Open();
    const int smallW = logic->simWidth, smallH = logic->simHeight;
    Run("click WorldSizeButton\nwait 0.2\n");
    ASSERT_EQ(logic->simWidth, 2 * smallW);
    ASSERT_EQ(logic->simHeight, 2 * smallH);
    EXPECT_TRUE(logic->parallel());
    Run("click SandButton\nwait 0.1\n" + Stroke(0.3f, 0.7f, 0.3f) + "wait 5\n");
    const uint8_t sand = brush->particleObjects.at(0)->type;
    // The view shows the middle half of the columns: screen 0.3 to 0.7 is columns 160 to 240 of 400.
    int grains = 0, inside = 0, low = 0;
    for (int y = 0; y < logic->simHeight; ++y)
        for (int x = 0; x < logic->simWidth; ++x)
            if (logic->particles(x, y).type == sand) {
                ++grains;
                inside += x >= 150 && x < 250;
                low += y < 20;
            }
    EXPECT_GT(grains, 200);
    EXPECT_EQ(inside, grains);
    EXPECT_EQ(low, grains);  // fallen to the floor of the world, which the view starts on

    // Two fingers moving apart zoom in and paint nothing.
    auto* layout = engine->FindObjectOfType<SandboxLayout>();
    ASSERT_TRUE(layout);
    Run("down 0.45 0.3 0\ndown 0.55 0.3 1\nwait 0.05\nmove 0.35 0.3 0\nmove 0.65 0.3 1\nwait 0.05\n"
        "move 0.25 0.3 0\nmove 0.75 0.3 1\nwait 0.05\nup 1\nup 0\nwait 0.1\n");
    EXPECT_GT(layout->zoom, 2.0f);
    EXPECT_EQ(CountType(sand), grains);

    Run("click SaveButton\nwait 0.2\nclick Slot1Button\nwait 0.2\nclick CloseGalleryButton\nwait 0.1\n");
    Run("click WorldSizeButton\nwait 0.2\n");
    ASSERT_EQ(logic->simWidth, smallW);
    EXPECT_FALSE(logic->parallel());
    EXPECT_EQ(CountType(sand), 0);
    Run("click SaveButton\nwait 0.2\nclick LoadTabButton\nwait 0.2\nclick Slot1Button\nwait 0.2\n");
    EXPECT_EQ(logic->simWidth, 2 * smallW);
    EXPECT_TRUE(logic->parallel());
    EXPECT_EQ(CountType(sand), grains);
    SandboxWorldSize::LargeChosen() = false;
    Settings::SetCurrent(Settings{});
}

// Presses that start on a widget never paint: toolbar buttons, the unlock
// panel, and its X, also in the frame the panel closes under the finger.
TEST_F(FallingSandSceneTest, PressesOnWidgetsPaintNothing) {
    Prefs().SetInt("SandBoxSelect", 0);
    Open();
    Run("click WaterButton\nwait 0.1\nclick SandButton\nwait 0.1\n");
    EXPECT_EQ(CountType(0), logic->simWidth * logic->simHeight) << "a pick painted";
    Run("click GasButton\nwait 0.1\nclick SnowButton\nwait 0.1\nclick SandButton\nwait 0.1\nclick WaterButton\nwait 0.1\n");
    GameObject* panel = engine->Find("UnlockPanel");
    ASSERT_TRUE(panel && panel->activeSelf());
    Run("click WatchVideoButton\nwait 0.1\n");  // no ads running here: the panel stays
    Run("click CloseUnlockButton\nwait 0.5\n");
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(CountType(0), logic->simWidth * logic->simHeight) << "the panel's X painted";
    // The canvas itself still paints.
    Run(Stroke(0.3f, 0.6f, 0.4f));
    EXPECT_GT(logic->simWidth * logic->simHeight - CountType(0), 0);
}

// A turned screen: the world takes the new play area's shape with every
// painted cell in place and unchanged (rows on the floor); a tower taller than
// the new view keeps the world taller, with the view on the ground; turning
// back gives the first shape; the large world follows at its own size.
// The world-size button stands over the world's view, inside its right edge,
// however the view's shape leaves room beside it.
TEST_F(FallingSandSceneTest, TheWorldSizeButtonStaysInsideTheView) {
    struct Size {
        int w, h;
        float ratio;
    };
    for (const Size& size : {Size{540, 960, 0}, Size{1280, 720, 0}, Size{1280, 720, 1}, Size{2340, 1080, 3}}) {
        Screen::SetSize(size.w, size.h);
        Screen::SetPixelRatio(size.ratio);
        Open();
        Frames(2);
        const auto* layout = engine->FindObjectOfType<SandboxLayout>();
        GameObject* button = engine->Find("WorldSizeButton");
        ASSERT_TRUE(layout && button);
        const RectF view = layout->ScreenArea(), b = button->GetComponent<ui::RectTransform>()->ScreenRect();
        EXPECT_GE(b.x, view.x) << size.w << "x" << size.h << "@" << size.ratio;
        EXPECT_LE(b.x + b.width, view.x + view.width) << size.w << "x" << size.h << "@" << size.ratio;
        EXPECT_GT(b.x + b.width, view.x + view.width - 0.1f * view.width) << "at the right edge";
    }
    Screen::SetPixelRatio(0);
}

// A phone turned while the sandbox shows gets the toolbar of its way round:
// a bar along the bottom upright, a panel at the right sideways, every pick
// whole on it, none over another, and the world's view clear of it.
TEST_F(FallingSandSceneTest, ATurnedPhoneGetsTheToolbarOfItsWayRound) {
    Screen::SetSize(1080, 2340);
    Screen::SetPixelRatio(3);
    Open();
    const char* names[] = {"SandButton",  "WaterButton",      "WallButton",     "GasButton",
                           "SnowButton",  "AcidButton",       "SmokeButton",    "CorruptionButton",
                           "FireButton",  "TreeUpButton",     "TreeDownButton", "EraserButton"};
    auto check = [&](bool sideways) {
        Frames(3);
        const std::string way = sideways ? "sideways" : "upright";
        const RectF bar = engine->Find("Toolbar")->GetComponent<ui::RectTransform>()->ScreenRect();
        const float w = float(Screen::width()), h = float(Screen::height());
        if (sideways) {
            EXPECT_GT(bar.x, w * 0.25f) << way;
            EXPECT_GE(bar.x + bar.width, w - 1) << way;
            EXPECT_GT(bar.height, h * 0.5f) << way;
        } else {
            EXPECT_GE(bar.width, w - 1) << way;
            EXPECT_LT(bar.height, h * 0.4f) << way;
        }
        const RectF view = engine->FindObjectOfType<SandboxLayout>()->ScreenArea();
        EXPECT_TRUE(view.x + view.width <= bar.x + 1 || view.y >= bar.y + bar.height - 1) << way << ": the view under the toolbar";
        std::vector<RectF> picks;
        for (const char* name : names) {
            GameObject* go = engine->Find(name);
            ASSERT_TRUE(go) << name;
            const RectF r = go->GetComponent<ui::RectTransform>()->ScreenRect();
            EXPECT_TRUE(r.x >= bar.x - 1 && r.x + r.width <= std::min(bar.x + bar.width, w) + 1 && r.y >= std::max(bar.y, 0.0f) - 1 &&
                        r.y + r.height <= bar.y + bar.height + 1)
                << way << ": " << name << " off the toolbar";
            for (const RectF& o : picks)
                EXPECT_FALSE(r.x < o.x + o.width - 1 && o.x < r.x + r.width - 1 && r.y < o.y + o.height - 1 &&
                             o.y < r.y + r.height - 1)
                    << way << ": " << name << " over another pick";
            picks.push_back(r);
        }
    };
    check(false);
    Screen::SetSize(2340, 1080);
    check(true);
    Screen::SetSize(1080, 2340);
    check(false);
    Screen::SetPixelRatio(0);
}

TEST_F(FallingSandSceneTest, ATurnedScreenFitsTheWorldToItsShapeKeepingWhatWasPainted) {
    Prefs().SetInt("SandBoxSelect", 0);
    Open();
    auto* size = engine->FindObjectOfType<SandboxWorldSize>();
    auto* canvas = engine->FindObjectOfType<ui::Canvas>();
    ASSERT_TRUE(size && canvas);
    const Vec2i portrait{logic->simWidth, logic->simHeight};
    Run("click SandButton\nwait 0.1\n" + Stroke(0.2f, 0.8f, 0.3f) + "click TreeUpButton\nwait 0.1\n" +
        Stroke(0.3f, 0.7f, 0.62f) + "wait 3\n");
    const uint8_t sand = brush->particleObjects.at(0)->type, tree = brush->particleObjects.at(3)->type;
    ASSERT_GT(CountType(sand), 200);
    ASSERT_GT(CountType(tree), 100);

    // Every field of every cell below the new top, cell for cell.
    struct Kept {
        int width;
        std::vector<Particle> cells;
    };
    const auto keep = [&] {
        Kept k{logic->simWidth, {}};
        for (const Particle& p : std::as_const(logic->particles)) k.cells.push_back(p);
        return k;
    };
    const auto same = [&](const Kept& k, int rows) {
        int differ = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < k.width; ++x) {
                const Particle a = k.cells[size_t(y) * k.width + x], b = std::as_const(logic->particles)(x, y);
                differ += !(a.type == b.type && a.gradientColor == b.gradientColor &&
                            a.hasBeenUpdated == b.hasBeenUpdated && a.fluidHVel == b.fluidHVel &&
                            a.framesWaited == b.framesWaited && a.freshSpread == b.freshSpread &&
                            a.lifeTime == b.lifeTime && a.totalLifeTime == b.totalLifeTime);
            }
        return differ;
    };
    // The view fills the free room between the bars in the canvas's column
    // (up to the rounding of the rows to whole chunks), not a letterbox.
    const auto fillShare = [&] {
        const float sw = float(Screen::width()), sh = float(Screen::height()), sf = canvas->scaleFactor();
        const float column = std::min(sw, canvas->size().x * sf);
        const float room = column * (sh - (346 + 600) * sf);
        const Camera* view = Camera::main();
        return view->rect.width * sw * view->rect.height * sh / room;
    };
    const auto turn = [&](int w, int h) { Run("size " + std::to_string(w) + " " + std::to_string(h) + "\nwait 0.05\n"); };

    const Kept before = keep();
    const int sandBefore = CountType(sand), treeBefore = CountType(tree);
    const std::shared_ptr<Image> treeLook = brush->TreeUp;
    window->SetSize(960, 540);
    size->FitScreen();
    EXPECT_EQ(logic->simWidth, portrait.x);
    EXPECT_LT(logic->simHeight, portrait.y) << "the world keeps its portrait shape";
    EXPECT_EQ(same(before, logic->simHeight), 0);
    EXPECT_EQ(CountType(sand), sandBefore);
    EXPECT_EQ(CountType(tree), treeBefore);
    // The image shows the kept cells at once, the tree cells with the look they had.
    ASSERT_TRUE(treeLook && logic->texture);
    int treeDrawn = 0;
    for (int y = 0; y < logic->simHeight; ++y)
        for (int x = 0; x < logic->simWidth; ++x)
            if (logic->particles(x, y).type == tree) treeDrawn += logic->texture->GetPixel(x, y) == treeLook->GetPixel(x, y);
    EXPECT_EQ(treeDrawn, treeBefore);
    Run("wait 0.1\n");
    EXPECT_GT(fillShare(), 0.85f);
    EXPECT_EQ(CountType(sand), sandBefore);
    const int landscapeRows = logic->simHeight;

    // Back to portrait: the first shape, the same cells.
    const Kept landscape = keep();
    turn(540, 960);
    EXPECT_EQ(Vec2i(logic->simWidth, logic->simHeight), portrait);
    EXPECT_EQ(same(landscape, landscape.cells.size() / landscape.width), 0);
    EXPECT_GT(fillShare(), 0.85f);

    // A wall up to near the top, above the landscape world's rows: in landscape the world keeps all of it.
    Run("click WallButton\nwait 0.1\ndown 0.5 0.66\nwait 0.03\nmove 0.5 0.45\nwait 0.03\nmove 0.5 0.2\n"
        "wait 0.03\nup\nwait 0.1\n");
    const uint8_t wall = brush->particleObjects.at(2)->type;
    const int top = logic->OccupiedTop(), walls = CountType(wall);
    ASSERT_GT(top, landscapeRows + 10);
    const Kept tall = keep();
    turn(960, 540);
    EXPECT_GE(logic->simHeight, top);
    EXPECT_EQ(logic->simHeight % 25, 0);
    EXPECT_EQ(CountType(wall), walls);
    EXPECT_EQ(same(tall, top), 0);
    auto* layout = engine->FindObjectOfType<SandboxLayout>();
    ASSERT_TRUE(layout);
    EXPECT_LT(layout->grid.y, logic->simHeight);
    EXPECT_FLOAT_EQ(brush->viewOfGrid.y, 0) << "the view starts on the ground";
    EXPECT_TRUE(brush->pauseForGestures) << "two fingers pan the taller world";
    EXPECT_GT(fillShare(), 0.85f);
    Run("screenshot " + ShotPath("sandbox-turned.png") + "\n");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 960);

    // The large world follows the turn at twice the view each way.
    Run("click WorldSizeButton\nwait 0.1\nclick SandButton\nwait 0.1\n" + Stroke(0.3f, 0.7f, 0.3f) + "wait 2\n");
    ASSERT_TRUE(size->large());
    const Vec2i view = layout->grid;
    EXPECT_EQ(Vec2i(logic->simWidth, logic->simHeight), SandboxWorldSize::LargeSize(view));
    const int grains = CountType(sand);
    ASSERT_GT(grains, 100);
    turn(540, 960);
    EXPECT_EQ(Vec2i(logic->simWidth, logic->simHeight), SandboxWorldSize::LargeSize(portrait));
    EXPECT_TRUE(logic->parallel());
    EXPECT_EQ(CountType(sand), grains);
    SandboxWorldSize::LargeChosen() = false;
}

// A quick drag: the finger goes down, crosses the screen and lifts with only
// a few far-apart moves between two frames; the wall lies along its whole path.
TEST_F(FallingSandSceneTest, AQuickDragPaintsItsWholePath) {
    Prefs().SetInt("SandBoxSelect", 0);
    Open();
    Run("click WallButton\nwait 0.1\ndown 0.15 0.35\nmove 0.45 0.5\nmove 0.85 0.35\nwait 0.02\nup\nwait 0.1\n");
    const uint8_t wall = brush->particleObjects.at(2)->type;
    // Screen x 0.15 .. 0.85 spans these columns of the view (the world fills the view).
    const Camera* view = Camera::main();
    ASSERT_TRUE(view);
    const auto column = [&](float fx) { return int((fx - view->rect.x) / view->rect.width * logic->simWidth); };
    int spanned = 0, painted = 0;
    for (int x = std::max(0, column(0.15f) + 2); x <= std::min(logic->simWidth - 1, column(0.85f) - 2); ++x) {
        ++spanned;
        for (int y = 0; y < logic->simHeight; ++y)
            if (logic->particles(x, y).type == wall) {
                ++painted;
                break;
            }
    }
    ASSERT_GT(spanned, 100);
    EXPECT_EQ(painted, spanned) << "columns along the drag without wall";
}

// Tree and roots each keep their own picture: painting roots beside a tree
// leaves the tree's cells as they were drawn (one material with a swapped
// picture redrew them all as roots).
TEST_F(FallingSandSceneTest, PaintingRootsLeavesTheTreeItsOwnPicture) {
    Open();
    Run("click TreeUpButton\nwait 0.05\n" + Stroke(0.2f, 0.8f, 0.45f) + "wait 0.1\n");
    Run("click TreeDownButton\nwait 0.05\n" + Stroke(0.2f, 0.8f, 0.5f) + "wait 0.3\n");
    ASSERT_TRUE(brush->TreeUp && brush->TreeDown && logic->texture);
    const uint8_t treeType = brush->particleObjects[3]->type;
    const ParticleObject* roots = brush->particleObjects[brush->numKeyPressed];
    ASSERT_NE(roots->type, treeType) << "the roots pick paints a material of its own";
    int trees = 0, rootCells = 0, telling = 0;
    for (int y = 0; y < logic->simHeight; ++y)
        for (int x = 0; x < logic->simWidth; ++x) {
            const uint8_t type = logic->particles(x, y).type;
            const Rgba drawn = logic->texture->GetPixel(x, y);
            if (type == treeType) {
                ++trees;
                telling += !(brush->TreeUp->GetPixel(x, y) == brush->TreeDown->GetPixel(x, y));
                EXPECT_EQ(drawn, brush->TreeUp->GetPixel(x, y)) << "tree cell " << x << "," << y;
            } else if (type == roots->type) {
                ++rootCells;
                EXPECT_EQ(drawn, brush->TreeDown->GetPixel(x, y)) << "root cell " << x << "," << y;
            }
        }
    EXPECT_GT(rootCells, 100);
    EXPECT_GT(telling, 100) << "of " << trees << " tree cells, too few where the pictures differ";
}

TEST(PaintSound, EachGroupHasItsOwnShortSoftClip) {
    std::vector<std::shared_ptr<AudioClip>> clips;
    for (int g = 0; g < kPaintGroupCount; ++g) {
        auto clip = PaintClip(static_cast<PaintGroup>(g));
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip, PaintClip(static_cast<PaintGroup>(g))) << "made once";
        const std::vector<float>& s = clip->samples;
        ASSERT_FALSE(s.empty());
        EXPECT_LE(double(s.size()) / clip->frequency, 0.2) << "group " << g;
        float peak = 0;
        for (float v : s) peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.1f) << "group " << g;
        EXPECT_LE(peak, 0.5f) << "group " << g;
        for (const auto& other : clips) EXPECT_NE(other->samples, s) << "group " << g;
        clips.push_back(clip);
    }
    ParticleObject m;
    const std::pair<const char*, PaintGroup> names[] = {
        {"Sand", PaintGroup::Grain}, {"Snow", PaintGroup::Grain},  {"Water", PaintGroup::Liquid},
        {"Acid", PaintGroup::Liquid}, {"Solid", PaintGroup::Solid}, {"Tree", PaintGroup::Solid},
        {"Roots", PaintGroup::Solid}, {"Gas", PaintGroup::Gas},     {"Smoke", PaintGroup::Gas},
        {"Fire", PaintGroup::Fire},   {"Corruption", PaintGroup::Corruption}};
    for (const auto& [name, group] : names) {
        m.name = name;
        EXPECT_EQ(PaintGroupOf(&m), group) << name;
    }
}

// Painting sounds softly, at most once per interval, and only while the
// stroke starts or moves: picking a material and holding a finger still are quiet.
TEST_F(FallingSandSceneTest, PaintingSoundsAtAMeasuredRate) {
    Open();
    const BrushSound* sound = engine->FindObjectOfType<BrushSound>();
    ASSERT_TRUE(sound);
    Run("wait 0.2\nclick SandButton\nwait 0.3\n");
    EXPECT_EQ(sound->played(), 0) << "a pick on the toolbar";
    std::string stroke = "down 0.1 0.45\nwait 0.05\n";
    for (int i = 1; i <= 20; ++i) stroke += "move " + std::to_string(0.1f + 0.04f * i) + " 0.45\nwait 0.05\n";
    Run(stroke + "up\nwait 0.1\n");
    const int moving = sound->played();
    EXPECT_GE(moving, 4);  // a second of stroke
    EXPECT_LE(moving, int(1.05f / sound->minInterval) + 1);
    Run("down 0.5 0.35\nwait 1\nup\nwait 0.1\n");
    EXPECT_EQ(sound->played(), moving + 1) << "a finger held still sounds once, as it lands";
    // A brush stopped mid-stroke (a panel taking over, say) leaves nothing sounding.
    RunReplay("down 0.2 0.4\nwait 0.05\nmove 0.6 0.4\nwait 0.3\n",
              {.file = "sandbox.replay", .done = [&] {
                   if (!brush->strokeSounds()) return false;
                   brush->SetEnabled(false);
                   return true;
               }});
    const int stopped = sound->played();
    Run("wait 0.6\nup\nwait 0.1\n");
    EXPECT_EQ(sound->played(), stopped);
    brush->SetEnabled(true);
}

TEST_F(FallingSandSceneTest, EveryMaterialPaintsAndTheSixthPickMeetsTheUnlockPanel) {
    Open();
    GameObject* panel = brush->UnlockAction.Get();
    ASSERT_TRUE(panel);
    struct Step {
        const char* button;
        int index;  // in the brush's list; -1 for the eraser
        float y;    // stroke height, fraction of the screen from the top
    };
    const Step steps[] = {{"WallButton", 2, 0.55f},     {"SandButton", 0, 0.2f},   {"WaterButton", 1, 0.25f},
                          {"TreeUpButton", 3, 0.45f},   {"TreeDownButton", 10, 0.40f}, {"SnowButton", 5, 0.22f},
                          {"GasButton", 4, 0.5f},       {"AcidButton", 6, 0.3f},   {"SmokeButton", 7, 0.35f},
                          {"CorruptionButton", 8, 0.5f}, {"FireButton", 9, 0.42f}, {"EraserButton", -1, 0.55f}};
    int picks = 0;
    for (const Step& step : steps) {
        Run(std::string("click ") + step.button + "\nwait 0.05\n");
        if (++picks % 6 == 0) {
            EXPECT_TRUE(panel->activeSelf()) << "pick " << picks;
            if (picks == 6) Run("screenshot " + ShotPath("sandbox-unlock.png") + "\n");
            Run("click CloseUnlockButton\nwait 0.05\n");
            EXPECT_FALSE(panel->activeSelf());
            Run(std::string("click ") + step.button + "\nwait 0.05\n");
            ++picks;
        }
        EXPECT_FALSE(panel->activeSelf()) << step.button;
        if (step.index < 0) {
            const uint8_t wall = brush->particleObjects[2]->type;
            const int before = CountType(wall);
            Run(Stroke(0.25f, 0.5f, step.y));
            EXPECT_LT(CountType(wall), before) << "the eraser takes wall away";
            continue;
        }
        EXPECT_EQ(brush->numKeyPressed, step.index) << step.button;
        const uint8_t type = brush->particleObjects[step.index]->type;
        Run(Stroke(0.2f, 0.8f, step.y));
        EXPECT_GT(CountType(type), 0) << step.button;
    }
    Run("wait 0.5\nscreenshot " + ShotPath("sandbox-materials.png") + "\n");
    ASSERT_TRUE(shot);
    // The toolbar marks the eraser alone, and the top bar names it.
    int marked = 0;
    engine->ForEachObject([&](GameObject& go) { marked += go.name == "Selected" && go.activeSelf(); });
    EXPECT_EQ(marked, 1);
    GameObject* eraser = engine->Find("EraserButton");
    ASSERT_TRUE(eraser && eraser->FindChild("Selected"));
    EXPECT_TRUE(eraser->FindChild("Selected")->activeSelf());
    GameObject* chip = engine->Find("MaterialChip") ? engine->Find("MaterialChip")->FindChild("Text") : nullptr;
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->GetComponent<ui::Text>()->text, "ERASER");
}

}  // namespace
}  // namespace sandsmash
