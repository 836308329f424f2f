// Components a scene drops in to show ads without game logic:
//   BannerAd     a stand-alone medium-rectangle banner from the ads SDK, requested
//                0.2 s after the component is enabled when IsAdsEnable is on then;
//                its owner then survives scene loads; disabling destroys the banner
//                (and drops a request still waiting, so a disabled owner shows none).
//   AdCalls      an interstitial at every opening of its scene, whatever the switch.
//   ShowAdInter  an interstitial 0.2 s after its scene opens, only when IsAdsEnable.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/services/Ads.h"

namespace sandsmash {

class BannerAd : public Component {
public:
    std::shared_ptr<ads::BannerView> bannerView;
    ads::AdPosition bannerPos = ads::AdPosition::Bottom;
    std::string adUnitId;  // settings: adUnits.banner

    BannerAd();
    void OnEnable() override;
    void OnDisable() override;
    void RequestBanner();
    void DestroyBanner();

private:
    Routine BannerRoutine();
    RoutineId bannerRoutine_ = 0;  // the request still waiting, if any
};

class AdCalls : public Component {
public:
    void Start() override;
};

class ShowAdInter : public Component {
public:
    void Start() override;

private:
    Routine Opening();
};

}  // namespace sandsmash
