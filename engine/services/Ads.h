// The mobile ads SDK the game talks to, served by our own "house ads" network:
// interstitial and rewarded ads for an ad unit identifier (load, can-show,
// show, destroy; events closed, failed to open, paid; the reward callback)
// and banner views anchored on the screen.
//
// The network promotes the collection's other games. A load completes after
// the configured latency with an ad, or with a load error (fill rate, offline
// switch, empty unit identifier). Every completion, event and reward is
// delivered on the main thread, from HouseAdsNetwork::Pump(), which a hidden
// persistent object calls once per frame. While a full-screen ad shows,
// IsShowingFullScreen() is true: the display layer draws it over everything
// and keeps input from the game below. An interstitial can be closed after a
// short delay; a rewarded ad counts down and grants its reward only at the
// end; closing it earlier grants nothing. Times are unscaled seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Random.h"
#include "engine/services/Settings.h"

namespace sandsmash::ads {

struct AdRequest {};  // the default, empty request

struct AdError {
    int code = 0;
    std::string message;
};
using LoadAdError = AdError;

enum AdErrorCode { kInternalError = 0, kInvalidRequest = 1, kNetworkError = 2, kNoFill = 3, kAlreadyShown = 4,
                   kAnotherAdShowing = 5, kDestroyed = 6 };

struct AdValue {
    int64_t value = 0;  // micros of the currency
    std::string currencyCode;
};

struct Reward {
    std::string type = "coins";
    double amount = 1;
};

enum class AdPosition { Top = 0, Bottom = 1, TopLeft = 2, TopRight = 3, BottomLeft = 4, BottomRight = 5, Center = 6 };

struct AdSize {
    int width = 320;   // density-independent pixels; 0 = the full screen width
    int height = 50;
    static AdSize Banner() { return {320, 50}; }
    static AdSize MediumRectangle() { return {300, 250}; }
    static AdSize FullWidth() { return {0, 60}; }  // anchored adaptive banner
};

enum class FullScreenKind { Interstitial, Rewarded };

// What an ad shows: one of the collection's games.
struct HouseAdCreative {
    std::string title;
    std::string tagline;
    std::string sceneName;  // the game's scene, so an ad never promotes the game on screen
    uint32_t colorTop = 0x4f7cff;
    uint32_t colorBottom = 0x7b5cff;
};

class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
public:
    virtual ~FullScreenAd() = default;

    Event<> OnAdFullScreenContentOpened;
    Event<> OnAdFullScreenContentClosed;
    Event<const AdError&> OnAdFullScreenContentFailed;
    Event<const AdValue&> OnAdPaid;

    // Loaded, not yet shown and not destroyed (another ad on screen makes Show fail to open).
    bool CanShowAd() const;
    // Stops its events; an ad on screen stays until the player closes it.
    void Destroy();

    FullScreenKind kind() const { return kind_; }
    const std::string& adUnitId() const { return adUnitId_; }
    bool destroyed() const { return destroyed_; }
    bool shown() const { return shown_; }

protected:
    FullScreenAd(FullScreenKind kind, std::string adUnitId) : kind_(kind), adUnitId_(std::move(adUnitId)) {}
    void ShowInternal(std::function<void(const Reward&)> onReward);

private:
    friend class HouseAdsNetwork;
    FullScreenKind kind_;
    std::string adUnitId_;
    bool shown_ = false;
    bool destroyed_ = false;
};

class InterstitialAd : public FullScreenAd {
public:
    using LoadCallback = std::function<void(std::shared_ptr<InterstitialAd>, const LoadAdError*)>;
    static void Load(const std::string& adUnitId, const AdRequest& request, LoadCallback callback);
    void Show() { ShowInternal(nullptr); }

    explicit InterstitialAd(std::string adUnitId) : FullScreenAd(FullScreenKind::Interstitial, std::move(adUnitId)) {}
};

class RewardedAd : public FullScreenAd {
public:
    using LoadCallback = std::function<void(std::shared_ptr<RewardedAd>, const LoadAdError*)>;
    static void Load(const std::string& adUnitId, const AdRequest& request, LoadCallback callback);
    // `onReward` runs once the countdown has finished, before the ad is closed.
    void Show(std::function<void(const Reward&)> onReward) { ShowInternal(std::move(onReward)); }

    explicit RewardedAd(std::string adUnitId) : FullScreenAd(FullScreenKind::Rewarded, std::move(adUnitId)) {}
};

// A banner anchored at a screen position; drawn once loaded, until destroyed or hidden.
class BannerView {
public:
    BannerView(const std::string& adUnitId, AdSize size, AdPosition position);
    ~BannerView();
    BannerView(const BannerView&) = delete;
    BannerView& operator=(const BannerView&) = delete;

    Event<> OnBannerAdLoaded;
    Event<const LoadAdError&> OnBannerAdLoadFailed;

    void LoadAd(const AdRequest& request);
    void Show();
    void Hide();
    void Destroy();

    const std::string& adUnitId() const;
    AdSize size() const;
    AdPosition position() const;
    bool loaded() const;
    bool visible() const;
    bool destroyed() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Everything a display needs to draw the ad on screen.
struct ShowingAd {
    FullScreenKind kind = FullScreenKind::Interstitial;
    HouseAdCreative creative;
    double elapsed = 0;            // seconds on screen
    double closeAfter = 0;         // interstitial: the close button appears then
    double countdown = 0;          // rewarded: seconds left before the reward (0 once granted)
    bool rewardGranted = false;
    bool canClose = false;
};

struct BannerDraw {
    AdSize size;
    AdPosition position;
    HouseAdCreative creative;
};

class HouseAdsNetwork {
public:
    static HouseAdsNetwork& Instance();

    HouseAdsSettings settings;
    RandomSource random{0x40a5e5u};  // its own source, so ads never shift the game's draws
    std::vector<HouseAdCreative> creatives;  // what the ads promote; set by the game
    std::function<void(const std::string& adUnitId)> onLoadStarted;  // diagnostics and tests

    // Drops pending loads, the ad on screen and queued callbacks (a new engine, tests).
    void Reset();
    // Delivers completions and events that are due; main thread, once per frame.
    void Pump();
    // Makes sure something calls Pump every frame of the running engine.
    void EnsurePumping();

    bool IsShowingFullScreen() const { return showing_ != nullptr; }
    ShowingAd Showing() const;
    // The player's close button: false while it may not be closed yet.
    bool CloseShowing();
    std::vector<BannerDraw> VisibleBanners() const;

    // Runs `call` on the main thread after `seconds` of unscaled time (cleared by Reset).
    void Schedule(double seconds, std::function<void()> call);

    // Unscaled time at which the player last closed a full-screen ad; -infinity before the first.
    double lastFullScreenClosedAt() const { return lastFullScreenClosed_; }
    // Full-screen ads opened since the last Reset (diagnostics and tests).
    int64_t fullScreenShown() const { return fullScreenShown_; }

    int pendingLoads() const { return static_cast<int>(loads_.size()); }
    int64_t loadsStarted() const { return loadsStarted_; }

private:
    friend class FullScreenAd;
    friend class InterstitialAd;
    friend class RewardedAd;
    friend class BannerView;

    struct PendingLoad {
        double due;
        std::function<void()> complete;
    };
    void StartLoad(const std::string& adUnitId, std::function<void(bool, const AdError&)> complete);
    void Post(std::function<void()> call);  // delivered at the next Pump
    void Show(std::shared_ptr<FullScreenAd> ad, std::function<void(const Reward&)> onReward);
    double Now() const;
    HouseAdCreative PickCreative();

    std::vector<PendingLoad> loads_;
    std::vector<PendingLoad> timers_;
    std::vector<std::function<void()>> posted_;
    std::shared_ptr<FullScreenAd> showing_;
    std::function<void(const Reward&)> onReward_;
    HouseAdCreative showingCreative_;
    double showStart_ = 0;
    bool rewardGranted_ = false;
    size_t nextCreative_ = 0;
    int64_t loadsStarted_ = 0;
    int64_t fullScreenShown_ = 0;
    double lastFullScreenClosed_ = -std::numeric_limits<double>::infinity();
    std::vector<std::weak_ptr<BannerView::State>> banners_;
    std::string lastScene_;
};

}  // namespace sandsmash::ads
