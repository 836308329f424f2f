/*
 * Puts the shell's services into a fixed state before a test and undoes it afterwards. SetUp
 * starts the engine fixture first, because the settings need its temporary directory, then hooks
 * the ad network and the analytics client so that loads and events land in the fixture's vectors.
 * Both hooks capture the fixture, so TearDown has to clear them before it is destroyed.
 */
#include "tests/shell/ShellFixture.h"

#include <algorithm>

#include "engine/render/Font.h"
#include "shell/RemoteConfigManager.h"
#include "shell/SceneLoader.h"

namespace sandsmash::testing {

void ShellTest::SetUp() {
    EngineTest::SetUp();
    settings = Settings{};
    settings.dataDir = temp->File("data");
    settings.adUnits = {"inter-high", "inter-medium", "rewarded-high", "rewarded-medium", "banner"};
    settings.remoteConfig.url = "file://" + temp->File("no-remote-config.json");
    settings.remoteConfig.timeoutSeconds = 2;
    settings.adPacing.interstitialGapSeconds = 0;  // the pacing has tests of its own
    Settings::SetCurrent(settings);
    HouseAdsSettings house;
    house.latencySeconds = 1.0;
    house.fillRate = 1.0;
    house.paidValueMicros = 1234;
    house.paidCurrency = "EUR";
    net().settings = house;
    net().random.Seed(3);
    net().onLoadStarted = [this](const std::string& unit) { loads.push_back(unit); };
    RemoteConfigManager::IsAdsEnable = true;
    AnalyticsClient::Instance().SetObserver([this](const AnalyticsEvent& e) {
        SceneLoader* loader = SceneLoader::SCENELOADER.Get();
        // Frame -1 marks an event sent while no engine exists, and an empty scene name one sent
        // without a loader.
        events.push_back({e.name, e.param, e.text, engine ? engine->frameCount() : -1,
                          loader ? loader->sceneName : ""});
    });
}

void ShellTest::TearDown() {
    // Cleared before the engine goes down, so events sent during its teardown are not recorded.
    AnalyticsClient::Instance().SetObserver(nullptr);
    EngineTest::TearDown();
    net().onLoadStarted = nullptr;
    Settings::SetCurrent(Settings{});
    Fonts::Shutdown();  // texts measured by the screens opened the fonts
}

std::vector<std::string> ShellTest::LinesAmong(const std::vector<std::string>& wanted) const {
    std::vector<std::string> out;
    // Repeated lines are kept, so callers can check counts as well as order.
    for (const auto& l : log->Lines())
        if (std::find(wanted.begin(), wanted.end(), l.text) != wanted.end()) out.push_back(l.text);
    return out;
}

}  // namespace sandsmash::testing
