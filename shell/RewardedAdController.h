// Keeps two rewarded videos preloaded (High, then Medium unit), shows the
// first that is ready and announces an earned reward through OnRewardedGiven;
// falls back to AdsFacade::ShowRewardedVideo when neither is ready. Callers
// use one pattern on RewardedAdController::instance:
//
//   auto* ads = RewardedAdController::instance.Get();
//   ads->OnRewardedGiven.RemoveAllListeners();
//   ads->OnRewardedGiven.AddListener([this] { Unlock(); });
//   ads->ShowAd();
//
// The listener runs only for a video watched to its reward; a failed, closed
// or missing video gives no notice. It stays attached until the next caller
// replaces it. SDK callbacks arrive on the main thread.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Handle.h"
#include "engine/services/Ads.h"

namespace sandsmash {

class RewardedAdController : public Component {
public:
    static inline Handle<RewardedAdController> instance;

    std::string _adUnitId_High;    // settings: adUnits.rewardedHigh
    std::string _adUnitId_Medium;  // settings: adUnits.rewardedMedium
    std::shared_ptr<ads::RewardedAd> _rewardedAd_High;
    std::shared_ptr<ads::RewardedAd> _rewardedAd_Medium;
    Event<> OnRewardedGiven;

    RewardedAdController();
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void LoadAd_High();
    void LoadAd_Medium();
    void DestroyAd_High();
    void DestroyAd_Medium();
    void RegisterEventHandlers_High(const std::shared_ptr<ads::RewardedAd>& ad);
    void RegisterEventHandlers_Medium(const std::shared_ptr<ads::RewardedAd>& ad);
    void ShowAd();
    Routine ReloadAgain();
    void CompleteMethod(bool val);

private:
    Routine Opening();
};

}  // namespace sandsmash
