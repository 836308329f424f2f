// Every key the program keeps in the preference store, in one place, so no two
// screens spell one key two ways. The names are stored on players' phones:
// never rename one.
#pragma once

#include <string>

namespace sandsmash::StoredKeys {

// Settings and ads.
inline constexpr const char* kMusicVolume = "MusicVolume";  // float 0..1
inline constexpr const char* kSoundVolume = "SoundVolume";  // float 0..1
inline constexpr const char* kRemoveAds = "RemoveAds";      // 1 once bought

// Mode selection and city smash.
inline constexpr const char* kCityArea = "CityArea";            // the area city smash opens
inline constexpr const char* kPlanetCounter = "PlanetCounter";  // city smash throws since the last reset

// The sandbox.
inline constexpr const char* kSandBoxSelect = "SandBoxSelect";  // material picks since the last video offer

// Sand ball.
inline constexpr const char* kLastLevel = "LastLevel";
inline constexpr const char* kMoney = "Money";
inline constexpr const char* kSelected = "Selected";  // the chosen skin's name
inline constexpr const char* kSound = "Sound";        // 1 when sound is on
// The coins of a won level not paid yet: the game closed on the win card; paid at the next level start.
inline constexpr const char* kUnpaidCoins = "UnpaidCoins";
// "<skin name>IsUnlocked": 1 once a skin is bought.
inline std::string SkinUnlocked(const std::string& skin) { return skin + "IsUnlocked"; }

// Planet smash.
inline constexpr const char* kCurrentSelectedPlayer = "currentSelectedPlayer";
inline constexpr const char* kFirstTimeComing = "FirstTimeComing_1";
inline constexpr const char* kTotalCoinsEarned = "TotalCoinsEarned";
// "UnlockedPlayer<n>": 1 once planet n is unlocked.
inline constexpr const char* kUnlockedPlayer = "UnlockedPlayer";
inline std::string PlanetUnlocked(int planet) { return kUnlockedPlayer + std::to_string(planet); }
// A locked weapon's button picture name (see WeaponKind::picture) holds 2 once its video is watched.

// Stack ball.
inline constexpr const char* kLevel = "Level";          // the level stack ball plays
inline constexpr const char* kHighScore = "HighScore";  // the best score

}  // namespace sandsmash::StoredKeys
