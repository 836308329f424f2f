/*
 * Hands the reward to the shared ad controller and asks it for a video; without a controller the
 * reward is dropped.
 */
#include "gamekit/RewardedOffer.h"

#include "engine/core/Log.h"
#include "shell/RewardedAdController.h"

namespace sandsmash::kit {

void OfferRewardedVideo(std::function<void()> reward, const char* whenNoController) {
    RewardedAdController* ads = RewardedAdController::instance.Get();
    if (!ads) {
        if (whenNoController) Log::Warning("%s", whenNoController);
        return;
    }
    // Cleared first, or an earlier offer's reward would run as well.
    ads->OnRewardedGiven.RemoveAllListeners();
    ads->OnRewardedGiven.AddListener(std::move(reward));
    ads->ShowAd();
}

}  // namespace sandsmash::kit
