// Draws what the house-ads network shows, on a canvas above everything else:
// the full-screen ad (a promotion card for one of the collection's games over
// a backdrop that takes every touch, so nothing below is pressed; the close
// button of an interstitial after its delay; the countdown, then "reward
// earned", of a rewarded ad) and the loaded banners at their anchors.
// It lives on the network's hidden persistent object and follows the network's
// state in LateUpdate. The close button is named "AdCloseButton" (replays).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/services/Ads.h"

namespace sandsmash::ads {

class HouseAdsView : public Component {
public:
    static constexpr int kSortingOrder = 32000;
    // Units of the banners' canvas per density-independent pixel.
    static constexpr float kUnitsPerDp = 3.0f;

    // Adds the game's illustration to a promotion (set by the game; may stay empty).
    static inline std::function<void(GameObject* parent, const HouseAdCreative& creative, float size)> drawArt;

    // Screen pixels of a full-width top banner dpHeight dp tall.
    static float TopBannerHeight(float dpHeight);

    void LateUpdate() override;
    const char* TypeName() const override { return "HouseAdsView"; }

private:
    void EnsureCanvas();
    void BuildFullScreen(const ShowingAd& ad);
    void UpdateFullScreen(const ShowingAd& ad);
    void SyncBanners();

    Handle<GameObject> canvas_;
    Handle<GameObject> fullScreen_;
    Handle<GameObject> closeButton_;
    Handle<GameObject> countdown_;
    Handle<GameObject> earned_;
    Handle<GameObject> banners_;
    std::string bannerKey_;
    bool wasShowing_ = false;
};

}  // namespace sandsmash::ads
