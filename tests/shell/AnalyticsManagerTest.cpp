/*
 * Checks that the static Event calls reach the AnalyticsClient observer with one text or numeric
 * parameter, without any AnalyticsManager object, and that an AnalyticsManager object stays alive
 * when its scene is replaced.
 */
#include "engine/services/Analytics.h"
#include "shell/AnalyticsManager.h"
#include "tests/shell/ShellFixture.h"

namespace sandsmash {
namespace {

class AnalyticsManagerTest : public testing::ShellTest {};

TEST_F(AnalyticsManagerTest, EventNeedsNoInstanceAndKeepsItsOneParameter) {
    std::vector<AnalyticsEvent> seen;
    AnalyticsClient::Instance().SetObserver([&](const AnalyticsEvent& e) { seen.push_back(e); });
    AnalyticsManager::Event("main_menu", "main_menu_started", "main_menu_started");
    AnalyticsManager::Event("stats", "time", 0.25f);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].name, "main_menu");
    EXPECT_EQ(seen[0].param, "main_menu_started");
    EXPECT_EQ(seen[0].text, "main_menu_started");
    EXPECT_FALSE(seen[0].numeric);
    EXPECT_TRUE(seen[1].numeric);
    // 0.25 is exact in binary, so widening the float argument to double loses nothing.
    EXPECT_DOUBLE_EQ(seen[1].number, 0.25);
}

TEST_F(AnalyticsManagerTest, ItsObjectSurvivesSceneLoads) {
    engine->AddScene("Next", [](SceneBuild&) {});
    auto* m = engine->CreateObject("Analytics")->AddComponent<AnalyticsManager>();
    Frames(1);
    engine->LoadScene("Next");
    Frames(1);
    ASSERT_EQ(engine->FindObjectOfType<AnalyticsManager>(), m);
    // Being found again is not enough: the object must have moved to the persistent scene, which
    // LoadScene leaves in place.
    EXPECT_EQ(m->gameObject()->scene(), &engine->persistentScene());
}

}  // namespace
}  // namespace sandsmash
