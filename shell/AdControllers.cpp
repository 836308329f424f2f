#include <cinttypes>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/services/AdsFacade.h"
#include "engine/services/Settings.h"
#include "shell/InterstitialAdController.h"
#include "shell/RewardedAdController.h"

namespace sandsmash {

// Callbacks hold a handle, not `this`: a load may complete after the controller is gone.

// ---------------------------------------------------------------- interstitial

InterstitialAdController::InterstitialAdController()
    : _adUnitId_High(Settings::Current().adUnits.interstitialHigh),
      _adUnitId_Medium(Settings::Current().adUnits.interstitialMedium) {}

void InterstitialAdController::Awake() { instance = this; }

void InterstitialAdController::Start() { StartRoutine(Opening()); }

void InterstitialAdController::OnDestroy() {
    if (instance.Get() == this) instance.Reset();
}

Routine InterstitialAdController::Opening() {
    DontDestroyOnLoad(gameObject());
    co_await Wait(2.0);
    LoadAd_High();
    co_await Wait(0.5);
    LoadAd_Medium();
}

void InterstitialAdController::DestroyAd_High() {
    if (_interstitialAd_High) {
        _interstitialAd_High->Destroy();
        _interstitialAd_High.reset();
    }
}

void InterstitialAdController::DestroyAd_Medium() {
    if (_interstitialAd_Medium) {
        _interstitialAd_Medium->Destroy();
        _interstitialAd_Medium.reset();
    }
}

void InterstitialAdController::LoadAd_High() {
    if (_interstitialAd_High) DestroyAd_High();
    Handle<InterstitialAdController> self = this;
    ads::InterstitialAd::Load(_adUnitId_High, ads::AdRequest{},
                              [self](std::shared_ptr<ads::InterstitialAd> ad, const ads::LoadAdError* error) {
                                  auto* c = self.Get();
                                  if (!c || error || !ad) return;
                                  c->_interstitialAd_High = ad;
                                  c->RegisterEventHandlers_High(ad);
                              });
}

void InterstitialAdController::LoadAd_Medium() {
    if (_interstitialAd_Medium) DestroyAd_Medium();
    Handle<InterstitialAdController> self = this;
    ads::InterstitialAd::Load(_adUnitId_Medium, ads::AdRequest{},
                              [self](std::shared_ptr<ads::InterstitialAd> ad, const ads::LoadAdError* error) {
                                  auto* c = self.Get();
                                  if (!c || error || !ad) return;
                                  c->_interstitialAd_Medium = ad;
                                  c->RegisterEventHandlers_Medium(ad);
                              });
}

void InterstitialAdController::RegisterEventHandlers_High(const std::shared_ptr<ads::InterstitialAd>& ad) {
    Handle<InterstitialAdController> self = this;
    ad->OnAdFullScreenContentClosed.AddListener([self] {
        if (auto* c = self.Get()) c->LoadAd_High();
    });
    ad->OnAdFullScreenContentFailed.AddListener([self](const ads::AdError&) {
        if (auto* c = self.Get()) c->LoadAd_High();
    });
}

void InterstitialAdController::RegisterEventHandlers_Medium(const std::shared_ptr<ads::InterstitialAd>& ad) {
    Handle<InterstitialAdController> self = this;
    ad->OnAdFullScreenContentClosed.AddListener([self] {
        if (auto* c = self.Get()) c->LoadAd_Medium();
    });
    ad->OnAdFullScreenContentFailed.AddListener([self](const ads::AdError&) {
        if (auto* c = self.Get()) c->LoadAd_Medium();
    });
}

void InterstitialAdController::ShowAd() {
    // The player's side first: no interstitial after "remove ads", on a retry, or too soon.
    if (!AdsFacade::MayShowInterstitial()) return;
    if (_interstitialAd_High && _interstitialAd_High->CanShowAd()) {
        _interstitialAd_High->Show();
    } else if (_interstitialAd_Medium && _interstitialAd_Medium->CanShowAd()) {
        _interstitialAd_Medium->Show();
    } else {
        StartRoutine(ReloadAgain());
        AdsFacade::ShowInterstitial();
    }
}

Routine InterstitialAdController::ReloadAgain() {
    co_await Wait(1.0);
    LoadAd_High();
    co_await Wait(1.0);
    LoadAd_Medium();
}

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
    DontDestroyOnLoad(gameObject());
    co_await Wait(3.0);
    LoadAd_High();
    co_await Wait(0.5);
    LoadAd_Medium();
}

void RewardedAdController::DestroyAd_High() {
    if (_rewardedAd_High) {
        _rewardedAd_High->Destroy();
        _rewardedAd_High.reset();
    }
}

void RewardedAdController::DestroyAd_Medium() {
    if (_rewardedAd_Medium) {
        _rewardedAd_Medium->Destroy();
        _rewardedAd_Medium.reset();
    }
}

void RewardedAdController::LoadAd_High() {
    if (_rewardedAd_High) DestroyAd_High();
    Handle<RewardedAdController> self = this;
    ads::RewardedAd::Load(_adUnitId_High, ads::AdRequest{},
                          [self](std::shared_ptr<ads::RewardedAd> ad, const ads::LoadAdError* error) {
                              auto* c = self.Get();
                              if (!c || error || !ad) return;
                              c->_rewardedAd_High = ad;
                              c->RegisterEventHandlers_High(ad);
                          });
}

void RewardedAdController::LoadAd_Medium() {
    if (_rewardedAd_Medium) DestroyAd_Medium();
    Handle<RewardedAdController> self = this;
    ads::RewardedAd::Load(_adUnitId_Medium, ads::AdRequest{},
                          [self](std::shared_ptr<ads::RewardedAd> ad, const ads::LoadAdError* error) {
                              auto* c = self.Get();
                              if (!c || error || !ad) return;
                              c->_rewardedAd_Medium = ad;
                              c->RegisterEventHandlers_Medium(ad);
                          });
}

namespace {
void LogPaid(const ads::AdValue& v) {
    Log::Info("Rewarded ad paid %" PRId64 " %s.", v.value, v.currencyCode.c_str());
}
}  // namespace

void RewardedAdController::RegisterEventHandlers_High(const std::shared_ptr<ads::RewardedAd>& ad) {
    Handle<RewardedAdController> self = this;
    ad->OnAdPaid.AddListener(LogPaid);
    ad->OnAdFullScreenContentClosed.AddListener([self] {
        if (auto* c = self.Get()) c->LoadAd_High();
    });
    ad->OnAdFullScreenContentFailed.AddListener([self](const ads::AdError&) {
        if (auto* c = self.Get()) c->LoadAd_High();
    });
}

void RewardedAdController::RegisterEventHandlers_Medium(const std::shared_ptr<ads::RewardedAd>& ad) {
    Handle<RewardedAdController> self = this;
    ad->OnAdPaid.AddListener(LogPaid);
    ad->OnAdFullScreenContentClosed.AddListener([self] {
        if (auto* c = self.Get()) c->LoadAd_Medium();
    });
    ad->OnAdFullScreenContentFailed.AddListener([self](const ads::AdError&) {
        if (auto* c = self.Get()) c->LoadAd_Medium();
    });
}

void RewardedAdController::ShowAd() {
    Handle<RewardedAdController> self = this;
    auto grant = [self](const ads::Reward&) {
        if (auto* c = self.Get()) c->OnRewardedGiven.Invoke();
    };
    if (_rewardedAd_High && _rewardedAd_High->CanShowAd()) {
        _rewardedAd_High->Show(grant);
    } else if (_rewardedAd_Medium && _rewardedAd_Medium->CanShowAd()) {
        _rewardedAd_Medium->Show(grant);
    } else {
        StartRoutine(ReloadAgain());
        AdsFacade::ShowRewardedVideo([self](bool val) {
            if (auto* c = self.Get()) c->CompleteMethod(val);
        });
    }
}

Routine RewardedAdController::ReloadAgain() {
    co_await Wait(1.0);
    LoadAd_High();
    co_await Wait(1.0);
    LoadAd_Medium();
}

void RewardedAdController::CompleteMethod(bool val) {
    if (val) OnRewardedGiven.Invoke();
}

}  // namespace sandsmash
