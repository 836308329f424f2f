/*
 * Passes each service its part of the settings, after making the whole set current; stopping
 * closes only the analytics queue.
 */
#include "engine/services/Services.h"

#include "engine/services/Ads.h"
#include "engine/services/Analytics.h"

namespace sandsmash {

void StartServices(const Settings& settings) {
    Settings::SetCurrent(settings);
    AnalyticsClient::Instance().Open(settings.dataDir, settings.analytics);
    ads::HouseAdsNetwork::Instance().settings = settings.houseAds;
}

void StopServices() { AnalyticsClient::Instance().Close(); }

}  // namespace sandsmash
