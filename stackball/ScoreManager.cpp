/*
 * Keeps the running score with its stored best, and plays sound effects behind an on/off switch.
 */
#include "stackball/ScoreManager.h"

#include <nlohmann/json.hpp>

#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/StoredKeys.h"

namespace sandsmash {

using StoredKeys::kHighScore;

void ScoreManager::Start() { AddScore(0); }

void ScoreManager::AddScore(int amount) {
    score += amount;
    auto& store = PreferenceStore::Instance();
    // The best rises along with the score, not at the end of a run. A tie writes nothing: with 50
    // stored, a score of 50 leaves it and 51 replaces it.
    if (store.GetInt(kHighScore, 0) < score) store.SetInt(kHighScore, score);
}

void ScoreManager::ResetScore() { score = 0; }

int ScoreManager::Best() { return PreferenceStore::Instance().GetInt(kHighScore, 0); }

void ScoreManager::DumpFields(nlohmann::json& out) const {
    out["score"] = score;
    out["best"] = Best();
}

void SoundManagerStack::Awake() {
    // A copy that may not register stops here, before it looks up an AudioSource.
    if (!Register()) return;
    audioSource = GetComponent<AudioSource>();
}

void SoundManagerStack::SoundOnOff() { sound = !sound; }

void SoundManagerStack::PlaySoundFX(const std::shared_ptr<AudioClip>& clip, float voulme) {
    if (!sound || !clip) return;
    if (AudioSource* source = audioSource.Get()) source->PlayOneShot(clip, voulme);
}

void SoundManagerStack::DumpFields(nlohmann::json& out) const { out["sound"] = sound; }

}  // namespace sandsmash
