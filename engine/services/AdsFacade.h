// The ads mediation layer the game reaches through AdsFacade: one top or
// bottom banner, interstitials and rewarded videos from its own ad units (the
// High units of the settings), reloaded after each show and retried after a
// failed load, and the player's "remove ads" choice, remembered across runs
// in the preference store. Removing ads stops banners and interstitials;
// rewarded videos stay, since the player asks for them. Main thread only.
//
// Interstitials are paced for the player (MayShowInterstitial): none once ads
// are removed, none in a scene that has just replaced itself (a retry or a
// restart), and at most one per adPacing.interstitialGapSeconds of play,
// counted from Initialize and from the close of the last full-screen ad.
#pragma once

#include <functional>
#include <memory>

#include "engine/services/Ads.h"

namespace sandsmash {

enum class BannerPosition { TOP = 0, BOTTOM = 1 };
enum class BannerType { Banner = 0, SmartBanner = 1, Adaptive = 2 };

class AdsFacade {
public:
    // Starts the house network and preloads; later calls only count.
    static void Initialize();
    static void ShowBanner(BannerPosition position, BannerType type);
    static void HideBanner();
    static void RemoveAds(bool remove);
    static bool AdsRemoved();
    // `closed` runs when the interstitial closes, or at once when none can show.
    static void ShowInterstitial(std::function<void()> closed = nullptr);
    // `completion` gets true only when the player watched to the reward;
    // false when the video was closed early, failed or none was ready.
    static void ShowRewardedVideo(std::function<void(bool)> completion);
    // Whether an interstitial may interrupt play now (see above); a refusal logs
    // its reason as "Interstitial skipped: ...".
    static bool MayShowInterstitial();
    static bool IsInterstitialAvailable();
    static bool IsRewardedVideoAvailable();
    static bool IsBannerShowing();

    // Forgets everything (a new engine, tests); the remove-ads choice stays stored.
    static void Reset();

    // What was asked of the facade (for diagnostics and tests).
    struct Calls {
        int initialize = 0, showBanner = 0, hideBanner = 0, removeAds = 0, showInterstitial = 0, showRewarded = 0;
        BannerPosition lastBannerPosition = BannerPosition::TOP;
        BannerType lastBannerType = BannerType::Banner;
    };
    static const Calls& calls();

    static constexpr const char* kRemoveAdsKey = "RemoveAds";
    static constexpr double kRetryLoadSeconds = 10;
};

}  // namespace sandsmash
