/*
 * Fetches remote settings at start and turns one of them into the global ads switch. The steps
 * form a chain of continuations: dependency check, defaults, fetch, activation, then ShowData,
 * which sets IsAdsEnable. A failure on the way is logged and leaves the switch as it was. The
 * continuations use this component and its client, so both must outlive them; OnDestroy sees to
 * that by shutting the client down first.
 */
#include "shell/RemoteConfigManager.h"

#include "engine/core/Log.h"
#include "engine/services/Settings.h"

namespace sandsmash {

using namespace std::chrono_literals;

// Creates the client on first need, so a fetch may be requested before Start has run.
// FetchComplete and ShowData skip this call, because they run only as continuations of a client
// that exists.
void RemoteConfigManager::EnsureClient() {
    if (!client_) {
        const Settings& s = Settings::Current();
        client_ = std::make_unique<RemoteConfigClient>(s.dataDir, s.remoteConfig);
    }
}

void RemoteConfigManager::Start() {
    EnsureClient();
    client_->CheckAndFixDependenciesAsync().ContinueWith([this](const Task& task) {
        auto status = static_cast<DependencyStatus>(task.Result());
        dependencyStatus = status;
        if (status == DependencyStatus::Available)
            InitializeRemoteConfig();
        else
            Log::Error("Could not resolve all remote configuration dependencies: %s", DependencyStatusName(status));
    });
}

void RemoteConfigManager::OnDestroy() {
    // Cancels a running fetch and runs the queued completions, which use this
    // component and its client, before either goes away.
    if (client_) client_->Shutdown();
    client_.reset();
}

void RemoteConfigManager::InitializeRemoteConfig() {
    EnsureClient();
    // The returned task is not waited for; the log line and the fetch follow at once.
    client_->SetDefaultsAsync({{"config_test_string", std::string("default local string")},
                               {"config_test_int", int32_t{1}},
                               {"config_test_float", 1.0},
                               {"config_test_bool", false}});
    Log::Info("Remote config ready!");
    FetchDataAsync();
}

Task RemoteConfigManager::FetchDataAsync() {
    EnsureClient();
    Log::Info("Fetching data...");
    // Callers get the continuation, not the bare fetch, so waiting on it includes FetchComplete.
    return client_->FetchAsync(0s).ContinueWith([this](const Task& task) { FetchComplete(task); });
}

void RemoteConfigManager::FetchRemoteConfig() { FetchDataAsync(); }

void RemoteConfigManager::FetchComplete(const Task& fetchTask) {
    // The task's state only picks a log line; what happens next depends on the client's own status
    // below. IsCompleted is tested last, so a cancelled or faulted task is never reported as a
    // success.
    if (fetchTask.IsCanceled())
        Log::Info("Fetch canceled.");
    else if (fetchTask.IsFaulted())
        Log::Info("Fetch encountered an error.");
    else if (fetchTask.IsCompleted())
        Log::Info("Fetch completed successfully!");

    ConfigInfo info = client_->Info();
    switch (info.lastFetchStatus) {
        case LastFetchStatus::Success: {
            // The switch is read once the activation has run, so a value fetched
            // now (an emergency "ads off") applies in this run, not the next.
            Task activation = client_->ActivateAsync();
            // Logged once activation has been requested, not when it has finished; the new values
            // are read in the continuation.
            Log::Info("Remote data loaded and ready (last fetch time %s).", FormatDateTime(info.fetchTime).c_str());
            activation.ContinueWith([this](const Task&) { ShowData(); });
            break;
        }
        case LastFetchStatus::Failure:
            switch (info.lastFetchFailureReason) {
                case FetchFailureReason::Error: Log::Info("Fetch failed for unknown reason"); break;
                case FetchFailureReason::Throttled:
                    Log::Info("Fetch throttled until %s", FormatDateTime(info.throttledEndTime).c_str());
                    break;
                case FetchFailureReason::Invalid: break;
            }
            break;
        case LastFetchStatus::Pending: Log::Info("Latest Fetch call still pending."); break;
    }
}

void RemoteConfigManager::ShowData() {
    ConfigValue value = client_->GetValue(kAdsKey);
    bool enabled = false;
    // For a StaticValue source the text is not parsed: enabled stays false and the switch goes
    // off. Other sources must parse as a boolean to have an effect.
    if (value.source != ValueSource::StaticValue && !value.TryBoolean(enabled)) {
        // A value that is no boolean must not decide anything: the switch stays.
        std::string shown = LogField(value.text);
        Log::Warning("Remote config value %s = \"%s\" is not a boolean; the ads switch stays %s", kAdsKey,
                     shown.c_str(), IsAdsEnable.load() ? "on" : "off");
        return;
    }
    // Affects later checks only: BannerAd looks at the switch when enabled, ShowAdInter 0.2 s
    // after its start, so a banner already requested stays.
    IsAdsEnable = enabled;
}

}  // namespace sandsmash
