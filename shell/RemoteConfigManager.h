// Fetches the remote configuration once per start and derives the ads switch
// IsAdsEnable from "IsAdsEnableGoogle_Version5". The switch is true from the
// start of the program until a successful fetch's ShowData sets it; ShowData
// runs once the fetched values have been activated, so they count in the run
// that fetched them. Every failure is only logged and leaves it as it is.
//
// The client's completions (dependency check, fetch) run on its worker
// thread; there they only write log lines, start further calls, and write
// the atomic switch and dependencyStatus. The client belongs to this
// component: destroying the component cancels a running fetch and waits for
// the completions already queued (so none runs after it).
#pragma once

#include <atomic>
#include <memory>

#include "engine/core/Component.h"
#include "engine/services/RemoteConfig.h"

namespace sandsmash {

class RemoteConfigManager : public Component {
public:
    static inline std::atomic<bool> IsAdsEnable{true};
    std::atomic<DependencyStatus> dependencyStatus{DependencyStatus::UnavailableOther};

    static constexpr const char* kAdsKey = "IsAdsEnableGoogle_Version5";

    void Start() override;
    void OnDestroy() override;

    void InitializeRemoteConfig();
    Task FetchDataAsync();
    void FetchRemoteConfig();  // for a button
    void FetchComplete(const Task& fetchTask);
    void ShowData();

    RemoteConfigClient* client() const { return client_.get(); }

private:
    void EnsureClient();
    std::unique_ptr<RemoteConfigClient> client_;
};

}  // namespace sandsmash
