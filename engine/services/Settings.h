// The program's service settings: ad unit identifiers, store and privacy
// addresses, the package identifier, the analytics endpoint, the remote
// configuration address and the house-ads network's behaviour.
//
// One file ships in assets/config/settings.json; a settings.json in the data
// directory may override any of its keys. A file that cannot be read or parsed
// gives one error line naming it and is ignored as a whole; a key of the wrong
// type gives one error line naming file and key and keeps its earlier value.
// Game code never hard-codes an address or unit identifier: it reads them here.
#pragma once

#include <string>

namespace sandsmash {

struct AdUnitSettings {
    std::string interstitialHigh = "house-interstitial-high";
    std::string interstitialMedium = "house-interstitial-medium";
    std::string rewardedHigh = "house-rewarded-high";
    std::string rewardedMedium = "house-rewarded-medium";
    std::string banner = "house-banner";
};

// How the house-ads network behaves (it stands in for a real ad network).
struct HouseAdsSettings {
    double latencySeconds = 1.0;          // a load completes after this long
    double fillRate = 1.0;                // chance that a load brings an ad
    bool offline = false;                 // every load fails with a network error
    double interstitialCloseDelaySeconds = 2.0;  // the close button shows after this
    double rewardedSeconds = 5.0;         // countdown before the reward is granted
    long long paidValueMicros = 0;        // what an impression reports as earned
    std::string paidCurrency = "USD";
};

// How often the game may interrupt play with an interstitial.
struct AdPacingSettings {
    double interstitialGapSeconds = 90;  // of play after the start or the last full-screen ad
};

struct AnalyticsSettings {
    std::string endpoint;  // empty: events stay in the local queue
    int maxQueuedEvents = 10000;
    int batchSize = 50;
    double timeoutSeconds = 10.0;
    double initialBackoffSeconds = 2.0;
    double maxBackoffSeconds = 300.0;
};

struct RemoteConfigSettings {
    // http(s) or file address; a bare path is relative to the settings file's folder.
    std::string url;
    double timeoutSeconds = 10.0;
};

struct Settings {
    std::string packageId = "com.sandsmash.collection";
    std::string storeDetailsUrl;   // the package identifier is appended
    std::string privacyPolicyUrl;
    AdUnitSettings adUnits;
    HouseAdsSettings houseAds;
    AdPacingSettings adPacing;
    AnalyticsSettings analytics;
    RemoteConfigSettings remoteConfig;

    // Where persistent service data lives (queue, fetched configuration). Not
    // read from the files: the program passes it in.
    std::string dataDir;

    // Reads configDir/settings.json, then dataDir/settings.json over it.
    static Settings Load(const std::string& configDir, const std::string& dataDir);
    // Applies one file over `into`; false (after one error line) when the file
    // exists but cannot be used. A missing file is not an error when optional.
    static bool ApplyFile(const std::string& path, Settings& into, bool optional);

    // The settings the running program uses (defaults until SetCurrent).
    static const Settings& Current();
    static void SetCurrent(Settings settings);
};

// The shipped configuration folder (assets/config of the source tree or install).
std::string DefaultConfigDir();
// Where the program keeps its data unless told otherwise: $XDG_DATA_HOME/sandsmash,
// else ~/.local/share/sandsmash (relative "sandsmash-data" when neither is known);
// in the browser /data, the folder kept in IndexedDB.
std::string DefaultDataDir();

}  // namespace sandsmash
