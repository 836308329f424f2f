/*
 * Both Event overloads pass straight to the shared analytics client and touch no component state,
 * so they work without an AnalyticsManager in the scene.
 */
#include "shell/AnalyticsManager.h"

#include "engine/core/Engine.h"
#include "engine/services/Analytics.h"

namespace sandsmash {

void AnalyticsManager::Start() { KeepAcrossLoads(gameObject()); }

void AnalyticsManager::Event(const std::string& SceneName, const std::string& Identifier, const std::string& value) {
    AnalyticsClient::Instance().LogEvent(SceneName, Identifier, value);
}

void AnalyticsManager::Event(const std::string& SceneName, const std::string& Identifier, float value) {
    // Widening is exact: 0.1f is logged as about 0.100000001, not 0.1.
    AnalyticsClient::Instance().LogEvent(SceneName, Identifier, static_cast<double>(value));
}

}  // namespace sandsmash
