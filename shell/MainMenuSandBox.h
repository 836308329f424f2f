// The main menu's handlers.
//   MainMenuSandBox: the collection's main menu: mode selection (load, then the
//     "main_menu_finished" event in the same frame), rate us and privacy (the
//     configured addresses through the OS opener, http/https only), remove ads,
//     and the music and sound sliders, which log their value, set the music or
//     sound volume and store it ("MusicVolume", "SoundVolume").
//   MainMenu: a second set a scene may bind: quit, the click sound, two scene
//     buttons and a remove-ads that also hides the banner.
#pragma once

#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace sandsmash {

namespace ui {
class Slider;
}

class MainMenuSandBox : public Component {
public:
    void Start() override;  // ("main_menu", "main_menu_started", "main_menu_started")

    void ModeSelection();
    void RateUs();
    void PrivacyPanel();
    void RemoveAds();
    void OnMusicChange(ui::Slider& music);  // info line "Music<value>", music volume
    void OnSoundChange(ui::Slider& sound);  // info line "sound<value>", sound volume

    // The store page of this app: the configured page address followed by the
    // package identifier; empty (after one log line) when either is unusable.
    static std::string StorePageAddress();
};

class MainMenu : public Component {
public:
    Handle<AudioSource> ButtonSfx;

    void ExitGame();
    void ButtonClickSound();
    void CharacterSelectionKosmar();
    void BackMainMenuKosmar();
    void RemoveAds();
};

// A float as the shortest plain decimal that reads back as the same value ("0.5", "0.0001").
std::string FloatText(float value);

}  // namespace sandsmash
