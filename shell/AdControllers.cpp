/*
 * Keeps a high and a medium ad unit loaded for interstitials and for rewarded ads, and on request
 * shows the high one if it is ready, else the medium one, else turns to AdsFacade while both units
 * load again. Start begins the first loads after a delay. Each arriving ad is put in its slot and
 * given listeners that load the same unit again once it is done, so the cycle continues without
 * further calls. Callers reach a controller through instance, which is set in Awake and cleared in
 * OnDestroy.
 */
#include <cinttypes>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/services/AdsFacade.h"
#include "engine/services/Settings.h"
#include "shell/InterstitialAdController.h"
#include "shell/RewardedAdController.h"

namespace sandsmash {

// Callbacks hold a handle, not `this`: a load may complete after the controller is gone.

namespace {

// The body both controllers share, over their ad type: each keeps two units'
// ads in slots, loads a unit again after its ad closed or failed to open, and
// loads both one after the other on start and after a miss.

template <class C, class Ad>
void DestroyUnit(std::shared_ptr<Ad>& slot) {
    // An empty slot is left alone, so this can run before anything has loaded.
    if (slot) {
        slot->Destroy();
        slot.reset();
    }
}

template <class C, class Ad>
void LoadUnit(C* controller, const std::string& unit, std::shared_ptr<Ad> C::*slot,
              void (C::*registerHandlers)(const std::shared_ptr<Ad>&)) {
    // The old ad goes before the new one is requested, so the slot stays empty until the load
    // succeeds and ShowAd passes over this unit meanwhile. C is spelled out because it cannot be
    // deduced from the slot.
    DestroyUnit<C>(controller->*slot);
    Handle<C> self = controller;
    Ad::Load(unit, ads::AdRequest{},
             [self, slot, registerHandlers](std::shared_ptr<Ad> ad, const ads::LoadAdError* error) {
                 C* c = self.Get();
                 // After a failed load the slot stays empty and nothing is retried here; the next
                 // attempt comes when ShowAd finds neither unit ready.
                 if (!c || error || !ad) return;
                 c->*slot = ad;
                 (c->*registerHandlers)(ad);
             });
}

template <class C, class Ad>
void ReloadWhenDone(C* controller, const std::shared_ptr<Ad>& ad, void (C::*reload)()) {
    // The listeners belong to the ad, which others may keep alive longer than the controller, so
    // they look the controller up at the time of the event.
    Handle<C> self = controller;
    ad->OnAdFullScreenContentClosed.AddListener([self, reload] {
        if (C* c = self.Get()) (c->*reload)();
    });
    ad->OnAdFullScreenContentFailed.AddListener([self, reload](const ads::AdError&) {
        if (C* c = self.Get()) (c->*reload)();
    });
}

// Runs as the controller's routine, so it ends with the controller.
template <class C>
Routine LoadBothUnits(C* c, double firstWait, double secondWait) {
    // The second wait starts once the high unit has been requested, not once it has loaded. Waits
    // of 2.0 and 0.5 put the requests at 2.0 and 2.5, whatever becomes of the first.
    co_await Wait(firstWait);
    c->LoadAd_High();
    co_await Wait(secondWait);
    c->LoadAd_Medium();
}

}  // namespace

// ---------------------------------------------------------------- interstitial

InterstitialAdController::InterstitialAdController()
    : _adUnitId_High(Settings::Current().adUnits.interstitialHigh),
      _adUnitId_Medium(Settings::Current().adUnits.interstitialMedium) {}

void InterstitialAdController::Awake() { instance = this; }

void InterstitialAdController::Start() { StartRoutine(Opening()); }

void InterstitialAdController::OnDestroy() {
    // Cleared only if it still points here: a controller that woke later has taken the place over
    // and must keep it.
    if (instance.Get() == this) instance.Reset();
}

// This is a plain function returning a routine, not a coroutine itself, so KeepAcrossLoads runs at
// once and only the loading is delayed.
Routine InterstitialAdController::Opening() {
    KeepAcrossLoads(gameObject());
    return LoadBothUnits(this, 2.0, 0.5);
}

void InterstitialAdController::DestroyAd_High() { DestroyUnit<InterstitialAdController>(_interstitialAd_High); }

void InterstitialAdController::DestroyAd_Medium() { DestroyUnit<InterstitialAdController>(_interstitialAd_Medium); }

void InterstitialAdController::LoadAd_High() {
    LoadUnit(this, _adUnitId_High, &InterstitialAdController::_interstitialAd_High,
             &InterstitialAdController::RegisterEventHandlers_High);
}

void InterstitialAdController::LoadAd_Medium() {
    LoadUnit(this, _adUnitId_Medium, &InterstitialAdController::_interstitialAd_Medium,
             &InterstitialAdController::RegisterEventHandlers_Medium);
}

void InterstitialAdController::RegisterEventHandlers_High(const std::shared_ptr<ads::InterstitialAd>& ad) {
    // The reload is for the same unit, so closing a high ad leaves a loaded medium one in its
    // slot.
    ReloadWhenDone(this, ad, &InterstitialAdController::LoadAd_High);
}

void InterstitialAdController::RegisterEventHandlers_Medium(const std::shared_ptr<ads::InterstitialAd>& ad) {
    ReloadWhenDone(this, ad, &InterstitialAdController::LoadAd_Medium);
}

void InterstitialAdController::ShowAd() {
    // The player's side first: no interstitial after "remove ads", on a retry, or too soon.
    if (!AdsFacade::MayShowInterstitial()) return;
    // The slot is null before the first load, during a reload and after a failed one, so it is
    // tested before CanShowAd is called on it.
    if (_interstitialAd_High && _interstitialAd_High->CanShowAd()) {
        _interstitialAd_High->Show();
    } else if (_interstitialAd_Medium && _interstitialAd_Medium->CanShowAd()) {
        _interstitialAd_Medium->Show();
    } else {
        // Both units are requested afresh, even one still holding an ad that cannot be shown. The
        // loads come too late for this request, so the facade is asked to serve it.
        StartRoutine(ReloadAgain());
        AdsFacade::ShowInterstitial();
    }
}

// The high unit is requested after 1.0 and the medium one after 2.0, since the waits add up.
Routine InterstitialAdController::ReloadAgain() { return LoadBothUnits(this, 1.0, 1.0); }

// ---------------------------------------------------------------- rewarded

RewardedAdController::RewardedAdController()
    : _adUnitId_High(Settings::Current().adUnits.rewardedHigh),
      _adUnitId_Medium(Settings::Current().adUnits.rewardedMedium) {}

void RewardedAdController::Awake() { instance = this; }

void RewardedAdController::Start() { StartRoutine(Opening()); }

void RewardedAdController::OnDestroy() {
    if (instance.Get() == this) instance.Reset();
}

Routine RewardedAdController::Opening() {
    KeepAcrossLoads(gameObject());
    // Started together with the interstitial controller, this one asks at 3.0 and 3.5, after that
    // one's 2.0 and 2.5.
    return LoadBothUnits(this, 3.0, 0.5);
}

void RewardedAdController::DestroyAd_High() { DestroyUnit<RewardedAdController>(_rewardedAd_High); }

void RewardedAdController::DestroyAd_Medium() { DestroyUnit<RewardedAdController>(_rewardedAd_Medium); }

void RewardedAdController::LoadAd_High() {
    LoadUnit(this, _adUnitId_High, &RewardedAdController::_rewardedAd_High,
             &RewardedAdController::RegisterEventHandlers_High);
}

void RewardedAdController::LoadAd_Medium() {
    LoadUnit(this, _adUnitId_Medium, &RewardedAdController::_rewardedAd_Medium,
             &RewardedAdController::RegisterEventHandlers_Medium);
}

namespace {
void LogPaid(const ads::AdValue& v) {
    // PRId64 supplies the right format for a 64-bit value on platforms where its underlying type
    // differs.
    Log::Info("Rewarded ad paid %" PRId64 " %s.", v.value, v.currencyCode.c_str());
}
}  // namespace

void RewardedAdController::RegisterEventHandlers_High(const std::shared_ptr<ads::RewardedAd>& ad) {
    // LogPaid uses nothing of the controller, so unlike the reload listeners it needs no handle.
    ad->OnAdPaid.AddListener(LogPaid);
    ReloadWhenDone(this, ad, &RewardedAdController::LoadAd_High);
}

void RewardedAdController::RegisterEventHandlers_Medium(const std::shared_ptr<ads::RewardedAd>& ad) {
    ad->OnAdPaid.AddListener(LogPaid);
    ReloadWhenDone(this, ad, &RewardedAdController::LoadAd_Medium);
}

void RewardedAdController::ShowAd() {
    Handle<RewardedAdController> self = this;
    // The reward has its own callback, apart from the closed event that triggers the reload, so
    // closing an ad does not by itself grant anything.
    auto grant = [self](const ads::Reward&) {
        if (auto* c = self.Get()) c->OnRewardedGiven.Invoke();
    };
    if (_rewardedAd_High && _rewardedAd_High->CanShowAd()) {
        _rewardedAd_High->Show(grant);
    } else if (_rewardedAd_Medium && _rewardedAd_Medium->CanShowAd()) {
        _rewardedAd_Medium->Show(grant);
    } else {
        StartRoutine(ReloadAgain());
        // The facade reports success or failure as a bool, whereas grant is called only for an
        // earned reward, so this path goes through CompleteMethod to filter out false.
        AdsFacade::ShowRewardedVideo([self](bool val) {
            if (auto* c = self.Get()) c->CompleteMethod(val);
        });
    }
}

Routine RewardedAdController::ReloadAgain() { return LoadBothUnits(this, 1.0, 1.0); }

void RewardedAdController::CompleteMethod(bool val) {
    // Raises the same event as grant, so listeners need not know which source played the ad. A
    // false result raises nothing, and a listener waiting for the reward hears no refusal.
    if (val) OnRewardedGiven.Invoke();
}

}  // namespace sandsmash
