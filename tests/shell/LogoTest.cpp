/*
 * Checks how one Logo object persists over level loads and decides whether a level's tagged logo
 * stays. Each test scene builds a tagged object and a new Logo, so every load after the first
 * brings a rival for Logo::instance.
 */
#include "shell/Logo.h"
#include "tests/shell/ShellFixture.h"

namespace sandsmash {
namespace {

class LogoTest : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // A level: its tagged logo, and the level flow's new object with a Logo.
        for (const char* name : {"Level1", "Level2", "Level3"})
            engine->AddScene(name, [](SceneBuild&) {
                GameObject::Create("LevelLogo")->tag = "Logo";
                GameObject::Create("LogoKeeper")->AddComponent<Logo>();
            });
    }
    void Open(const char* level) {
        engine->LoadScene(level);
        Frames(1);
    }
    int LiveLogos() const { return static_cast<int>(engine->FindObjectsOfType<Logo>().size()); }
};

TEST_F(LogoTest, FirstLevelKeepsItsLogoAndLaterLevelsLoseTheirs) {
    Open("Level1");
    // The first Logo becomes the instance and holds the tagged object, which therefore can still
    // be found.
    Logo* first = Logo::instance.Get();
    ASSERT_TRUE(first);
    EXPECT_TRUE(engine->FindWithTag("Logo"));
    EXPECT_EQ(first->gameObject()->scene(), &engine->persistentScene());
    EXPECT_EQ(first->logo.Get(), engine->FindWithTag("Logo"));

    Open("Level2");
    // Level2 built its own Logo and tagged object; both must be gone within the one frame Open
    // runs.
    EXPECT_EQ(LiveLogos(), 1);
    EXPECT_EQ(Logo::instance.Get(), first);
    EXPECT_EQ(engine->FindWithTag("Logo"), nullptr);
}

TEST_F(LogoTest, AfterRemoveTheNextLevelShowsItsLogoAgain) {
    Open("Level1");
    Open("Level2");
    Logo::instance->Remove();
    // The instance is empty at once, while the count of live objects is only checked after a
    // frame.
    EXPECT_FALSE(Logo::instance);
    Frames(1);
    EXPECT_EQ(LiveLogos(), 0);
    Open("Level3");
    EXPECT_TRUE(engine->FindWithTag("Logo"));
    EXPECT_TRUE(Logo::instance);
    EXPECT_EQ(LiveLogos(), 1);
}

}  // namespace
}  // namespace sandsmash
