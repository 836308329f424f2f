/*
 * Carries out the menu buttons and sliders by handing each action to a shared service: the scene
 * loader, analytics, ads, audio, preferences or the system's address opener. The handlers keep no
 * state between calls. Those that change scene go through SceneLoader::SCENELOADER, which must be
 * set by then. Slider changes take effect at once and are stored in the same call.
 */
#include "shell/MainMenuSandBox.h"

#include "engine/core/PreferenceStore.h"

#include <cctype>
#include <charconv>

#include "engine/core/Log.h"
#include "engine/services/AdsFacade.h"
#include "engine/services/OsServices.h"
#include "engine/services/Settings.h"
#include "engine/ui/Selectable.h"
#include "shell/AnalyticsManager.h"
#include "shell/SceneLoader.h"

namespace sandsmash {

std::string FloatText(float value) {
    // Fixed notation: the shortest form would switch to "1e-04" for small values.
    char buf[64];
    // 64 bytes are enough for every finite float: the largest has 39 digits, the tiniest need
    // fewer than 50 characters. to_chars writes no terminating zero, so r.ptr marks the end.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

// ---------------------------------------------------------------- MainMenuSandBox

void MainMenuSandBox::Start() { AnalyticsManager::Event("main_menu", "main_menu_started", "main_menu_started"); }

void MainMenuSandBox::ModeSelection() {
    SceneLoader::SCENELOADER->LoadNext(SceneName::ModeSelection);
    AnalyticsManager::Event("main_menu", "main_menu_finished", "main_menu_finished");
}

std::string MainMenuSandBox::StorePageAddress() {
    std::string id = Application::identifier();
    // The identifier becomes part of an address: only the characters a package name has.
    bool valid = !id.empty();
    // unsigned char matters, since isalnum is undefined for negative values. One bad character,
    // such as a slash or a space, rejects the whole identifier.
    for (unsigned char c : id) valid = valid && (std::isalnum(c) || c == '.' || c == '_');
    if (!valid) {
        Log::Error("The package identifier \"%s\" is not a valid package name; the store page is not opened",
                   id.c_str());
        return "";
    }
    // The identifier is appended directly, so the configured address must end exactly where it
    // belongs.
    return Settings::Current().storeDetailsUrl + id;
}

void MainMenuSandBox::RateUs() {
    std::string address = StorePageAddress();
    // Empty means the identifier was rejected and already logged.
    if (!address.empty()) Application::OpenURL(address);
}

void MainMenuSandBox::PrivacyPanel() { Application::OpenURL(Settings::Current().privacyPolicyUrl); }

void MainMenuSandBox::RemoveAds() { AdsFacade::RemoveAds(true); }

// Besides the log line, each slider sets its volume and keeps it for the next run.
void MainMenuSandBox::OnMusicChange(ui::Slider& music) {
    Log::Info("Music%s", FloatText(music.value()).c_str());
    Audio::SetMusicVolume(music.value());
    // Stores the volume read back from Audio, not the slider's raw value, so the preference
    // matches what Audio holds.
    Prefs().SetFloat(Audio::kMusicVolumeKey, Audio::musicVolume());
}

void MainMenuSandBox::OnSoundChange(ui::Slider& sound) {
    Log::Info("sound%s", FloatText(sound.value()).c_str());
    Audio::SetSoundVolume(sound.value());
    Prefs().SetFloat(Audio::kSoundVolumeKey, Audio::soundVolume());
}

// ---------------------------------------------------------------- MainMenu

void MainMenu::ExitGame() { Application::Quit(); }

void MainMenu::ButtonClickSound() {
    // Without a bound source the click is silent.
    if (AudioSource* sfx = ButtonSfx.Get()) sfx->Play();
}

// Opens the mode selection, not a character selection, and unlike MainMenuSandBox::ModeSelection
// sends no analytics event.
void MainMenu::CharacterSelectionKosmar() { SceneLoader::SCENELOADER->LoadNext(SceneName::ModeSelection); }

void MainMenu::BackMainMenuKosmar() { SceneLoader::SCENELOADER->LoadNext(SceneName::MainMenu); }

void MainMenu::RemoveAds() {
    AdsFacade::RemoveAds(true);
    AdsFacade::HideBanner();
}

}  // namespace sandsmash
