#include "shell/AdPoints.h"

#include "engine/core/Engine.h"
#include "engine/services/Settings.h"
#include "shell/InterstitialAdController.h"
#include "shell/RemoteConfigManager.h"

namespace sandsmash {

BannerAd::BannerAd() : adUnitId(Settings::Current().adUnits.banner) {}

void BannerAd::OnEnable() {
    if (RemoteConfigManager::IsAdsEnable) bannerRoutine_ = StartRoutine(BannerRoutine());
}

Routine BannerAd::BannerRoutine() {
    co_await Wait(0.2);
    bannerRoutine_ = 0;
    RequestBanner();
    KeepAcrossLoads(gameObject());
}

void BannerAd::RequestBanner() {
    // A new view each time; replacing the handle takes an earlier view off the screen.
    bannerView = std::make_shared<ads::BannerView>(adUnitId, ads::AdSize::MediumRectangle(), bannerPos);
    bannerView->LoadAd(ads::AdRequest{});
}

void BannerAd::OnDisable() {
    // Disabling a component leaves its routines running; this one must not outlive the enable.
    if (bannerRoutine_ && Engine::Current()) StopRoutine(bannerRoutine_);
    bannerRoutine_ = 0;
    DestroyBanner();
}

void BannerAd::DestroyBanner() {
    if (bannerView) bannerView->Destroy();
}

void AdCalls::Start() {
    // No controller means no entry scene ran (a test scene); nothing to show then.
    if (auto* controller = InterstitialAdController::instance.Get()) controller->ShowAd();
}

void ShowAdInter::Start() { StartRoutine(Opening()); }

Routine ShowAdInter::Opening() {
    co_await Wait(0.2);
    if (RemoteConfigManager::IsAdsEnable)
        if (auto* controller = InterstitialAdController::instance.Get()) controller->ShowAd();
}

}  // namespace sandsmash
