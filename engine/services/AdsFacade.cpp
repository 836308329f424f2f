/*
 * Keeps one interstitial, one rewarded ad and at most one banner in a single static FacadeState,
 * and refills the full-screen slots as they are used. Initialize opens the gate for loading; a
 * load then fills its slot or schedules a retry, and a show empties the slot and reloads when the
 * ad closes. Asynchronous callbacks look the state up again through S() and compare the generation
 * they captured, so work begun before a Reset cannot touch the new state. Waiting and delivery are
 * left to HouseAdsNetwork.
 */
#include "engine/services/AdsFacade.h"

#include <algorithm>
#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/PreferenceStore.h"
#include "engine/services/Settings.h"

namespace sandsmash {

namespace {

using namespace ads;

struct FacadeState {
    bool initialized = false;
    AdsFacade::Calls calls;
    // Reset raises this by one: a callback that captured 3 does nothing once the value is 4.
    int generation = 0;  // callbacks from before a Reset are ignored
    std::shared_ptr<InterstitialAd> interstitial;
    std::shared_ptr<RewardedAd> rewarded;
    bool interstitialLoading = false, rewardedLoading = false;
    std::unique_ptr<BannerView> banner;
    bool bannerWanted = false;
    BannerPosition bannerPosition = BannerPosition::TOP;
    BannerType bannerType = BannerType::Adaptive;
    // Minus infinity means Initialize has not run, so it never wins over a real closing time.
    double pacingFrom = -std::numeric_limits<double>::infinity();  // Initialize's time
};

FacadeState& S() {
    static FacadeState state;
    return state;
}

HouseAdsNetwork& Net() { return HouseAdsNetwork::Instance(); }

void LoadInterstitial();
void LoadRewarded();
void CreateBanner();

// Can be called at any time: it returns before Initialize, during a load, or while an unshown ad
// is ready. The loading flag is cleared before the retry is scheduled, since a set flag would make
// the retry return at once. If another call has filled the slot by then, the retry does nothing.
void LoadInterstitial() {
    FacadeState& s = S();
    if (!s.initialized || s.interstitialLoading || (s.interstitial && s.interstitial->CanShowAd())) return;
    s.interstitialLoading = true;
    int gen = s.generation;
    InterstitialAd::Load(Settings::Current().adUnits.interstitialHigh, AdRequest{},
                         [gen](std::shared_ptr<InterstitialAd> ad, const LoadAdError*) {
                             FacadeState& st = S();
                             if (st.generation != gen) return;
                             st.interstitialLoading = false;
                             if (ad) st.interstitial = std::move(ad);
                             else Net().Schedule(AdsFacade::kRetryLoadSeconds, [gen] {
                                     if (S().generation == gen) LoadInterstitial();
                                 });
                         });
}

// Follows the same steps as LoadInterstitial with its own slot and flag, so a failure of one kind
// does not hold up the other.
void LoadRewarded() {
    FacadeState& s = S();
    if (!s.initialized || s.rewardedLoading || (s.rewarded && s.rewarded->CanShowAd())) return;
    s.rewardedLoading = true;
    int gen = s.generation;
    RewardedAd::Load(Settings::Current().adUnits.rewardedHigh, AdRequest{},
                     [gen](std::shared_ptr<RewardedAd> ad, const LoadAdError*) {
                         FacadeState& st = S();
                         if (st.generation != gen) return;
                         st.rewardedLoading = false;
                         if (ad) st.rewarded = std::move(ad);
                         else Net().Schedule(AdsFacade::kRetryLoadSeconds, [gen] {
                                 if (S().generation == gen) LoadRewarded();
                             });
                     });
}

void CreateBanner() {
    FacadeState& s = S();
    // The old view goes first, so two banners are never registered together by the facade.
    s.banner.reset();
    // SmartBanner and Adaptive both become the full-width size; only Banner gets the fixed 320 x
    // 50.
    AdSize size = s.bannerType == BannerType::Banner ? AdSize::Banner() : AdSize::FullWidth();
    AdPosition pos = s.bannerPosition == BannerPosition::TOP ? AdPosition::Top : AdPosition::Bottom;
    s.banner = std::make_unique<BannerView>(Settings::Current().adUnits.banner, size, pos);
    int gen = s.generation;
    s.banner->OnBannerAdLoadFailed.AddListener([gen](const LoadAdError&) {
        // The rebuild replaces the view that is raising this event, so it runs later from a timer.
        // The wish for a banner is checked then, because HideBanner or RemoveAds may have been
        // called in the meantime.
        Net().Schedule(AdsFacade::kRetryLoadSeconds, [gen] {
            FacadeState& st = S();
            if (st.generation == gen && st.bannerWanted && !AdsFacade::AdsRemoved()) CreateBanner();
        });
    });
    s.banner->LoadAd(AdRequest{});
}

}  // namespace

void AdsFacade::Initialize() {
    FacadeState& s = S();
    ++s.calls.initialize;
    if (s.initialized) return;
    // Must be set before the loads below, which return at once while it is false.
    s.initialized = true;
    s.pacingFrom = Time::unscaledTime();
    Net().EnsurePumping();
    LoadInterstitial();
    LoadRewarded();
}

void AdsFacade::ShowBanner(BannerPosition position, BannerType type) {
    FacadeState& s = S();
    ++s.calls.showBanner;
    s.calls.lastBannerPosition = position;
    s.calls.lastBannerType = type;
    if (AdsRemoved()) return;
    s.bannerWanted = true;
    // The same banner is only made visible again, which saves a new load; another position or type
    // needs a new view, as both are fixed at construction.
    if (s.banner && !s.banner->destroyed() && s.bannerPosition == position && s.bannerType == type) {
        s.banner->Show();
        return;
    }
    s.bannerPosition = position;
    s.bannerType = type;
    CreateBanner();
}

// Destroys the view instead of hiding it, so the next ShowBanner creates and loads a new one.
// Clearing bannerWanted also stops a pending retry from bringing it back.
void AdsFacade::HideBanner() {
    FacadeState& s = S();
    ++s.calls.hideBanner;
    s.bannerWanted = false;
    if (s.banner) s.banner->Destroy();
    s.banner.reset();
}

void AdsFacade::RemoveAds(bool remove) {
    ++S().calls.removeAds;
    Prefs().SetInt(kRemoveAdsKey, remove ? 1 : 0);
}

// Read from the store on each call, so a change takes effect at the next check; a missing key
// counts as not removed.
bool AdsFacade::AdsRemoved() { return Prefs().GetInt(kRemoveAdsKey, 0) == 1; }

bool AdsFacade::MayShowInterstitial() {
    if (AdsRemoved()) {
        Log::Info("Interstitial skipped: the player removed ads");
        return false;
    }
    if (Engine* e = Engine::Current(); e && e->activeScene().name == e->previousSceneName()) {
        Log::Info("Interstitial skipped: %s was restarted", LogField(e->activeScene().name).c_str());
        return false;
    }
    // Counts from the later of the two times, and closing a rewarded video counts too. With
    // Initialize at 10 s, an ad closed at 100 s and a gap of 90 s, a call at 150 s is refused with
    // 50 s, while one at 190 s passes.
    const double since = Time::unscaledTime() - std::max(S().pacingFrom, Net().lastFullScreenClosedAt());
    const double gap = Settings::Current().adPacing.interstitialGapSeconds;
    if (since < gap) {
        Log::Info("Interstitial skipped: %.0f s of play since the last one, %.0f s needed", since, gap);
        return false;
    }
    return true;
}

void AdsFacade::ShowInterstitial(std::function<void()> closed) {
    FacadeState& s = S();
    ++s.calls.showInterstitial;
    auto ad = s.interstitial;
    // The pacing check comes last, so its refusal is logged only when an ad was otherwise ready to
    // show.
    if (AdsRemoved() || !ad || !ad->CanShowAd() || Net().IsShowingFullScreen() || !MayShowInterstitial()) {
        if (!AdsRemoved()) LoadInterstitial();
        // Goes through a timer even with no delay, so closed never runs inside this call.
        if (closed) Net().Schedule(0, std::move(closed));
        return;
    }
    s.interstitial.reset();
    int gen = s.generation;
    // Reloads before calling closed, so the next ad is already on its way when the game continues.
    // After a Reset neither happens.
    auto finish = [gen, closed](bool) {
        if (S().generation != gen) return;
        LoadInterstitial();
        if (closed) closed();
    };
    ad->OnAdFullScreenContentClosed.AddListener([finish] { finish(true); });
    ad->OnAdFullScreenContentFailed.AddListener([finish](const AdError&) { finish(false); });
    ad->Show();
}

// Neither the remove-ads choice nor the pacing is checked here.
void AdsFacade::ShowRewardedVideo(std::function<void(bool)> completion) {
    FacadeState& s = S();
    ++s.calls.showRewarded;
    auto ad = s.rewarded;
    if (!ad || !ad->CanShowAd() || Net().IsShowingFullScreen()) {
        LoadRewarded();
        if (completion) Net().Schedule(0, [completion] { completion(false); });
        return;
    }
    s.rewarded.reset();
    int gen = s.generation;
    // Shared by the reward callback and the finish copies in both listeners. The reward sets it
    // before the closed event arrives; a video closed at 6 of 15 seconds leaves it false, and
    // completion gets false.
    auto earned = std::make_shared<bool>(false);
    auto finish = [gen, completion, earned] {
        if (S().generation != gen) return;
        LoadRewarded();
        if (completion) completion(*earned);
    };
    ad->OnAdFullScreenContentClosed.AddListener(finish);
    ad->OnAdFullScreenContentFailed.AddListener([finish](const AdError&) { finish(); });
    ad->Show([earned](const Reward&) { *earned = true; });
}

// Tells only whether an ad is loaded and ads are not removed; ShowInterstitial may still refuse
// because of the pacing or another ad on screen.
bool AdsFacade::IsInterstitialAvailable() {
    auto& ad = S().interstitial;
    return !AdsRemoved() && ad && ad->CanShowAd();
}

bool AdsFacade::IsRewardedVideoAvailable() {
    auto& ad = S().rewarded;
    return ad && ad->CanShowAd();
}

bool AdsFacade::IsBannerShowing() {
    auto& b = S().banner;
    return b && !b->destroyed() && b->visible();
}

void AdsFacade::Reset() {
    FacadeState& s = S();
    // Carried over by hand because the assignment below would set it back to 0, and old callbacks
    // could then match again. The call counters start from zero.
    int gen = s.generation + 1;
    s = FacadeState{};
    s.generation = gen;
    Net().Reset();
}

const AdsFacade::Calls& AdsFacade::calls() { return S().calls; }

}  // namespace sandsmash
