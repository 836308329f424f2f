/*
 * Checks how Settings::Load layers its values: built-in defaults first, then settings.json in the
 * configuration directory, then the one in the data directory, each replacing only the keys it
 * holds. The tests write such files into the temporary directory, load them and compare the result
 * with literals or with a load of the shipped file alone. Bad input does not stop a load; it is
 * logged as an error and the value from the earlier layer stays.
 */
#include <fstream>

#include "engine/services/Settings.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

class SettingsTest : public testing::EngineTest {
protected:
    // Returns the full path so that a test can look for it in the logged error.
    std::string Write(const std::string& dir, const std::string& text) {
        std::filesystem::create_directories(dir);
        std::string path = dir + "/settings.json";
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(SettingsTest, ShippedFileGivesEveryUnitAndTheLocalRemoteConfig) {
    Settings s = Settings::Load(DefaultConfigDir(), temp->File("data"));
    EXPECT_TRUE(log->Texts(LogLevel::Error).empty());
    EXPECT_FALSE(s.adUnits.interstitialHigh.empty());
    EXPECT_FALSE(s.adUnits.interstitialMedium.empty());
    EXPECT_FALSE(s.adUnits.rewardedHigh.empty());
    EXPECT_FALSE(s.adUnits.rewardedMedium.empty());
    EXPECT_FALSE(s.adUnits.banner.empty());
    EXPECT_EQ(s.analytics.endpoint, "");
    EXPECT_EQ(s.remoteConfig.url.rfind("file://", 0), 0u) << s.remoteConfig.url;
    EXPECT_NE(s.remoteConfig.url.find("/config/remote_config.json"), std::string::npos);
    EXPECT_EQ(s.storeDetailsUrl.rfind("https://", 0), 0u);
    EXPECT_EQ(s.privacyPolicyUrl.rfind("https://", 0), 0u);
    EXPECT_EQ(s.dataDir, temp->File("data"));
}

// Covers the four possibilities: packageId is only in the first file, houseAds only in the second,
// the endpoint in both, where the data directory wins, and the banner unit in neither.
TEST_F(SettingsTest, DataDirectoryFileOverridesOnlyItsKeys) {
    Write(temp->File("config"), R"({"packageId": "a.b", "analytics": {"endpoint": "https://x.example/e"}})");
    Write(temp->File("data"), R"({"analytics": {"endpoint": "http://127.0.0.1:9/e"}, "houseAds": {"offline": true}})");
    Settings s = Settings::Load(temp->File("config"), temp->File("data"));
    EXPECT_EQ(s.packageId, "a.b");
    EXPECT_EQ(s.analytics.endpoint, "http://127.0.0.1:9/e");
    EXPECT_TRUE(s.houseAds.offline);
    EXPECT_EQ(s.adUnits.banner, AdUnitSettings{}.banner);
}

TEST_F(SettingsTest, MalformedFileGivesOneErrorNamingItAndDefaultsStay) {
    std::string path = Write(temp->File("data"), "{ not json");
    Settings s = Settings::Load(DefaultConfigDir(), temp->File("data"));
    auto errors = log->Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(path), std::string::npos);
    // The same shipped file loaded without the broken one gives the values that must have
    // survived.
    Settings shipped = Settings::Load(DefaultConfigDir(), "");
    EXPECT_EQ(s.adUnits.interstitialHigh, shipped.adUnits.interstitialHigh);
    EXPECT_EQ(s.remoteConfig.url, shipped.remoteConfig.url);
}

// Both bad keys must be reported, not just the first: 7 is a number outside 0 to 1, and "slow" is
// no number at all.
TEST_F(SettingsTest, WrongTypeOrRangeNamesTheKeyAndKeepsTheEarlierValue) {
    std::string path = Write(temp->File("data"), R"({"houseAds": {"fillRate": 7, "latencySeconds": "slow"}})");
    Settings s = Settings::Load(DefaultConfigDir(), temp->File("data"));
    auto errors = log->Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 2u);
    // Joined so that the order of the two errors does not matter.
    std::string both = errors[0] + errors[1];
    EXPECT_NE(both.find("\"fillRate\" must be a number from 0 to 1"), std::string::npos) << both;
    EXPECT_NE(both.find("\"latencySeconds\" must be a number"), std::string::npos) << both;
    EXPECT_NE(errors[0].find(path), std::string::npos);
    Settings shipped = Settings::Load(DefaultConfigDir(), "");
    EXPECT_EQ(s.houseAds.fillRate, shipped.houseAds.fillRate);
    EXPECT_EQ(s.houseAds.latencySeconds, shipped.houseAds.latencySeconds);
}

// A relative path is taken from the configuration directory. The space in its name must become
// %20, and the third slash begins the absolute path after an empty host.
TEST_F(SettingsTest, RelativeRemoteConfigPathBecomesAnEncodedFileAddress) {
    Write(temp->File("my config"), R"({"remoteConfig": {"url": "rc.json"}})");
    Settings s = Settings::Load(temp->File("my config"), "");
    EXPECT_EQ(s.remoteConfig.url.rfind("file:///", 0), 0u);
    EXPECT_NE(s.remoteConfig.url.find("my%20config/rc.json"), std::string::npos) << s.remoteConfig.url;
}

}  // namespace
}  // namespace sandsmash
