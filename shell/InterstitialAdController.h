// Keeps two interstitials preloaded from two ad units (High preferred, then
// Medium), shows the first that is ready, reloads a unit after its ad closed
// or failed to open, and hands the request to AdsFacade when neither is
// ready (reloading both a second and two seconds later). Persistent; the
// newest controller is the one `instance` names. Callers gate on
// RemoteConfigManager::IsAdsEnable where their screen says so; this does not.
// ShowAd first asks AdsFacade::MayShowInterstitial (removed ads, a restarted
// scene, the pacing gap) and shows nothing when it says no.
// SDK callbacks arrive on the main thread (the house-ads network's pump).
#pragma once

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/services/Ads.h"

namespace sandsmash {

class InterstitialAdController : public Component {
public:
    static inline Handle<InterstitialAdController> instance;

    std::string _adUnitId_High;    // settings: adUnits.interstitialHigh
    std::string _adUnitId_Medium;  // settings: adUnits.interstitialMedium
    std::shared_ptr<ads::InterstitialAd> _interstitialAd_High;
    std::shared_ptr<ads::InterstitialAd> _interstitialAd_Medium;

    InterstitialAdController();
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void LoadAd_High();
    void LoadAd_Medium();
    void DestroyAd_High();
    void DestroyAd_Medium();
    void RegisterEventHandlers_High(const std::shared_ptr<ads::InterstitialAd>& ad);
    void RegisterEventHandlers_Medium(const std::shared_ptr<ads::InterstitialAd>& ad);
    void ShowAd();
    Routine ReloadAgain();

private:
    Routine Opening();
};

}  // namespace sandsmash
