/*
 * Plays the part of an ad server inside the process: loads, timers and events are queued as
 * callbacks, and Pump drains the queues once per frame. A load's outcome is decided when it starts
 * and delivered after the latency. The full-screen ad it hands out comes back through ShowInternal
 * and occupies the single showing_ slot until CloseShowing or Reset empties it. Banners share a
 * State with the network, which holds it weakly and lists the drawable ones in VisibleBanners. The
 * queues move only while something calls Pump, so the methods that queue work call EnsurePumping
 * first.
 */
#include "engine/services/Ads.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/services/AdsFacade.h"
#include "engine/services/HouseAdsView.h"

namespace sandsmash::ads {

// ---------------------------------------------------------------- the pump object

namespace {

// Hidden persistent object that pumps the network once per frame. Its end (a new
// engine, the program closing) clears the network, so nothing outlives the scene.
class HouseAdsPump : public Component {
public:
    static inline Handle<HouseAdsPump> live;
    void Update() override { HouseAdsNetwork::Instance().Pump(); }
    void OnDestroy() override {
        // If another pump has been registered since, its handle must survive the end of this one.
        if (live.Get() == this) live.Reset();
        AdsFacade::Reset();  // resets the network too
    }
    const char* TypeName() const override { return "HouseAdsPump"; }
};

}  // namespace

// Does nothing without an engine or while a pump is registered, so it is cheap to call before
// queueing. Without an engine the work stays queued until a later call finds one and creates the
// pump. The object must outlive scene loads, because its OnDestroy drops loads in progress and the
// ad on screen.
void HouseAdsNetwork::EnsurePumping() {
    Engine* engine = Engine::Current();
    if (!engine || HouseAdsPump::live) return;
    GameObject* go = engine->CreateObject("HouseAds");
    engine->KeepAcrossLoads(go);
    HouseAdsPump::live = go->AddComponent<HouseAdsPump>();
    go->AddComponent<HouseAdsView>();
}

// ---------------------------------------------------------------- network

struct BannerView::State {
    std::string adUnitId;
    AdSize size;
    AdPosition position;
    bool loaded = false;
    bool visible = true;
    bool destroyed = false;
    HouseAdCreative creative;
    // Used to raise the view's events; the destructor nulls it, so a load finishing later cannot
    // reach a dead view.
    BannerView* owner = nullptr;
};


HouseAdsNetwork& HouseAdsNetwork::Instance() {
    static HouseAdsNetwork network;
    return network;
}

double HouseAdsNetwork::Now() const { return Time::unscaledTime(); }

// Dropped callbacks are not run, so a caller waiting for a load or a close event hears nothing.
// The settings, creatives, random source, onLoadStarted and loadsStarted_ keep their values.
void HouseAdsNetwork::Reset() {
    loads_.clear();
    timers_.clear();
    posted_.clear();
    showing_.reset();
    onReward_ = nullptr;
    rewardGranted_ = false;
    banners_.clear();
    lastScene_.clear();
    nextCreative_ = 0;
    fullScreenShown_ = 0;
    lastFullScreenClosed_ = -std::numeric_limits<double>::infinity();
}

void HouseAdsNetwork::Post(std::function<void()> call) {
    EnsurePumping();
    posted_.push_back(std::move(call));
}

void HouseAdsNetwork::Schedule(double seconds, std::function<void()> call) {
    EnsurePumping();
    timers_.push_back({Now() + seconds, std::move(call)});
}

// Picks the outcome now and only delays its delivery, so changing the settings during the latency
// does not alter a load already started. A random number is drawn only for a non-empty identifier
// while online. With a fillRate of 0.25, a draw of 0.10 fills and a draw of 0.25 does not.
void HouseAdsNetwork::StartLoad(const std::string& adUnitId, std::function<void(bool, const AdError&)> complete) {
    EnsurePumping();
    ++loadsStarted_;
    if (onLoadStarted) onLoadStarted(adUnitId);
    AdError error;
    bool filled = false;
    if (adUnitId.empty()) {
        error = {kInvalidRequest, "Invalid request: empty ad unit identifier"};
    } else if (settings.offline) {
        error = {kNetworkError, "Network error: the device is offline"};
    } else if (random.Value() < settings.fillRate) {
        filled = true;
    } else {
        error = {kNoFill, "No fill"};
    }
    loads_.push_back({Now() + settings.latencySeconds,
                      [complete = std::move(complete), filled, error] { complete(filled, error); }});
}

// Walks the creatives in rotation and skips those for the active scene; skipped entries use up
// their turn. With scenes A, B, C, scene B active and nextCreative_ at 1, B is skipped, C is
// returned and the next call starts at 3 % 3 = 0, which is A. An empty sceneName is eligible in
// any scene.
HouseAdCreative HouseAdsNetwork::PickCreative() {
    if (creatives.empty()) return {"sandsmash", "Five games, one tap away", "", 0x4f7cff, 0x7b5cff};
    std::string current;
    if (Engine* e = Engine::Current()) current = e->activeScene().name;
    for (size_t tries = 0; tries < creatives.size(); ++tries) {
        const HouseAdCreative& c = creatives[nextCreative_++ % creatives.size()];
        if (c.sceneName.empty() || c.sceneName != current) return c;
    }
    // Reached only when every creative belongs to the active scene; repeating one is preferred to
    // showing nothing.
    return creatives[nextCreative_++ % creatives.size()];
}

void HouseAdsNetwork::Show(std::shared_ptr<FullScreenAd> ad, std::function<void(const Reward&)> onReward) {
    EnsurePumping();
    AdError error;
    // The order matters: showing the ad that is already on screen reports kAlreadyShown, not
    // kAnotherAdShowing.
    if (ad->destroyed_) error = {kDestroyed, "The ad was destroyed"};
    else if (ad->shown_) error = {kAlreadyShown, "The ad has already been shown"};
    else if (showing_) error = {kAnotherAdShowing, "Another full-screen ad is showing"};
    if (error.code != 0) {
        // Held weakly, so the queued error does not keep a rejected ad alive; it may also be
        // destroyed before delivery.
        std::weak_ptr<FullScreenAd> weak = ad;
        Post([weak, error] {
            auto a = weak.lock();
            if (a && !a->destroyed_) a->OnAdFullScreenContentFailed.Invoke(error);
        });
        return;
    }
    ad->shown_ = true;
    // The network now shares ownership, so the caller may drop its own pointer while the ad is on
    // screen.
    showing_ = ad;
    onReward_ = std::move(onReward);
    rewardGranted_ = false;
    showStart_ = Now();
    showingCreative_ = PickCreative();
    ++fullScreenShown_;
    Log::Info("Full-screen ad shown: %s from %s", ad->kind_ == FullScreenKind::Rewarded ? "rewarded" : "interstitial",
              LogField(ad->adUnitId_).c_str());
    AdValue paid{settings.paidValueMicros, settings.paidCurrency};
    // Posted instead of invoked, so listeners run from Pump and never inside the caller's Show.
    Post([ad, paid] {
        if (ad->destroyed_) return;
        ad->OnAdFullScreenContentOpened.Invoke();
        ad->OnAdPaid.Invoke(paid);
    });
}

ShowingAd HouseAdsNetwork::Showing() const {
    ShowingAd s;
    if (!showing_) return s;
    s.kind = showing_->kind_;
    s.creative = showingCreative_;
    s.elapsed = Now() - showStart_;
    s.rewardGranted = rewardGranted_;
    if (s.kind == FullScreenKind::Interstitial) {
        s.closeAfter = settings.interstitialCloseDelaySeconds;
        s.canClose = s.elapsed >= s.closeAfter;
    } else {
        // With rewardedSeconds at 15 and 6 seconds elapsed, 9 remain; the clamp keeps a late frame
        // from giving a negative number.
        s.countdown = rewardGranted_ ? 0 : std::max(0.0, settings.rewardedSeconds - s.elapsed);
        s.canClose = true;  // closing early is allowed; it just earns nothing
    }
    return s;
}

// Frees the slot immediately, but the closed event waits for Pump. Dropping onReward_ here is what
// makes an early close earn nothing. A reward already granted has run by then, so it comes before
// the closed event.
bool HouseAdsNetwork::CloseShowing() {
    if (!showing_ || !Showing().canClose) return false;
    std::shared_ptr<FullScreenAd> ad = std::move(showing_);
    showing_.reset();
    lastFullScreenClosed_ = Now();
    onReward_ = nullptr;
    Post([ad] {
        if (!ad->destroyed_) ad->OnAdFullScreenContentClosed.Invoke();
    });
    return true;
}

// Runs due loads and timers first, then the reward, then posted calls, so an event posted by a
// load callback goes out in the same Pump. Callbacks may start loads, post calls or even call
// Reset, so each batch is moved into a local container before it runs.
void HouseAdsNetwork::Pump() {
    double now = Now();
    // Completed loads and timers, in the order they are due.
    std::vector<PendingLoad> due;
    for (auto* list : {&loads_, &timers_}) {
        for (auto it = list->begin(); it != list->end();) {
            if (it->due <= now) {
                due.push_back(std::move(*it));
                it = list->erase(it);
            } else {
                ++it;
            }
        }
    }
    // Loads were collected before timers, and the stable sort keeps that order when two are due at
    // the same time.
    std::stable_sort(due.begin(), due.end(), [](const PendingLoad& a, const PendingLoad& b) { return a.due < b.due; });
    for (auto& load : due) load.complete();

    if (showing_ && showing_->kind_ == FullScreenKind::Rewarded && !rewardGranted_ &&
        now - showStart_ >= settings.rewardedSeconds) {
        rewardGranted_ = true;
        // Moved out and cleared before the call, so the callback can change the network's state
        // without destroying itself while it runs.
        auto reward = std::move(onReward_);
        onReward_ = nullptr;
        if (reward) reward(Reward{});
    }

    std::vector<std::function<void()>> calls;
    // Calls posted while these run land in the emptied queue and wait for the next Pump.
    calls.swap(posted_);
    for (auto& c : calls) c();

    std::erase_if(banners_, [](const std::weak_ptr<BannerView::State>& w) {
        auto s = w.lock();
        return !s || s->destroyed;
    });

    // A banner that stays through a scene change never promotes the game now on screen.
    if (Engine* e = Engine::Current(); e && e->activeScene().name != lastScene_) {
        lastScene_ = e->activeScene().name;
        for (const auto& w : banners_)
            if (auto s = w.lock(); s && s->loaded && s->creative.sceneName == lastScene_) s->creative = PickCreative();
    }
}

// ---------------------------------------------------------------- full-screen ads

bool FullScreenAd::CanShowAd() const { return !shown_ && !destroyed_; }

// Cannot be undone. The reward callback of an ad on screen is held by the network, not by these
// events, so it can still run.
void FullScreenAd::Destroy() {
    destroyed_ = true;
    OnAdFullScreenContentOpened.RemoveAllListeners();
    OnAdFullScreenContentClosed.RemoveAllListeners();
    OnAdFullScreenContentFailed.RemoveAllListeners();
    OnAdPaid.RemoveAllListeners();
}

// The ad must be owned by a shared_ptr, as those from Load are; otherwise shared_from_this throws.
void FullScreenAd::ShowInternal(std::function<void(const Reward&)> onReward) {
    HouseAdsNetwork::Instance().Show(shared_from_this(), std::move(onReward));
}

// The callback must not be empty. It gets either an ad or an error, never both, and the error
// pointer should not be kept after the call.
void InterstitialAd::Load(const std::string& adUnitId, const AdRequest&, LoadCallback callback) {
    HouseAdsNetwork::Instance().StartLoad(adUnitId, [adUnitId, callback = std::move(callback)](bool filled,
                                                                                              const AdError& error) {
        if (filled) callback(std::make_shared<InterstitialAd>(adUnitId), nullptr);
        else callback(nullptr, &error);
    });
}

void RewardedAd::Load(const std::string& adUnitId, const AdRequest&, LoadCallback callback) {
    HouseAdsNetwork::Instance().StartLoad(adUnitId, [adUnitId, callback = std::move(callback)](bool filled,
                                                                                              const AdError& error) {
        if (filled) callback(std::make_shared<RewardedAd>(adUnitId), nullptr);
        else callback(nullptr, &error);
    });
}

// ---------------------------------------------------------------- banners


BannerView::BannerView(const std::string& adUnitId, AdSize size, AdPosition position)
    : state_(std::make_shared<State>()) {
    state_->adUnitId = adUnitId;
    state_->size = size;
    state_->position = position;
    state_->owner = this;
    HouseAdsNetwork::Instance().banners_.push_back(state_);
}

// Events stop even if someone still holds the state for a moment; the network removes its expired
// entry in Pump.
BannerView::~BannerView() {
    state_->owner = nullptr;
    state_->destroyed = true;
}

void BannerView::LoadAd(const AdRequest&) {
    if (state_->destroyed) return;
    std::weak_ptr<State> weak = state_;
    HouseAdsNetwork& network = HouseAdsNetwork::Instance();
    network.StartLoad(state_->adUnitId, [weak, &network](bool filled, const AdError& error) {
        auto s = weak.lock();
        // The view may have been destroyed or deleted during the latency. A failed load leaves
        // loaded as it was, so a banner that already had a creative keeps it.
        if (!s || s->destroyed || !s->owner) return;
        if (filled) {
            s->loaded = true;
            s->creative = network.PickCreative();
            s->owner->OnBannerAdLoaded.Invoke();
        } else {
            s->owner->OnBannerAdLoadFailed.Invoke(error);
        }
    });
}

void BannerView::Show() { state_->visible = true; }
void BannerView::Hide() { state_->visible = false; }
// Final for this view: LoadAd returns early afterwards, and Show cannot bring it back. Hide, by
// contrast, keeps the loaded creative for a later Show.
void BannerView::Destroy() {
    state_->destroyed = true;
    state_->loaded = false;
}

const std::string& BannerView::adUnitId() const { return state_->adUnitId; }
AdSize BannerView::size() const { return state_->size; }
AdPosition BannerView::position() const { return state_->position; }
bool BannerView::loaded() const { return state_->loaded; }
bool BannerView::visible() const { return state_->visible; }
bool BannerView::destroyed() const { return state_->destroyed; }

// Returns copies, so the caller can draw them without depending on the lifetime of the views.
std::vector<BannerDraw> HouseAdsNetwork::VisibleBanners() const {
    std::vector<BannerDraw> out;
    for (const auto& w : banners_) {
        auto s = w.lock();
        if (s && !s->destroyed && s->loaded && s->visible) out.push_back({s->size, s->position, s->creative});
    }
    return out;
}

}  // namespace sandsmash::ads
