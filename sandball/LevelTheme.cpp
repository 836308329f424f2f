/*
 * Keeps the sound button's two faces in step with the sound manager's switch, and gives a level's
 * materials new random colours each time its theme is enabled.
 */
#include "sandball/LevelTheme.h"

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/render/Mesh.h"
#include "sandball/Balls.h"

namespace sandsmash {

void AudioSettings::ShowFaces() {
    SoundManager* sound = SoundManager::Instance();
    // Without a sound manager this counts as off, so the off face shows.
    const bool isOn = sound && sound->IsOn();
    if (GameObject* o = on.Get()) o->SetActive(isOn);
    if (GameObject* o = off.Get()) o->SetActive(!isOn);
}

void AudioSettings::ChangeSettings() {
    if (SoundManager* sound = SoundManager::Instance()) sound->SetIsOn(!sound->IsOn());
    ShowFaces();
}

namespace {
// A random element (an integer in [0, count)); none for an empty list.
const Rgba* Pick(const std::vector<Rgba>& list) {
    // Without this check the index below would point into an empty list; the null makes the caller
    // leave that material's colour as it was.
    if (list.empty()) return nullptr;
    return &list[Random::Range(0, static_cast<int>(list.size()))];
}
}  // namespace

void LevelTheme::OnEnable() {
    if (const Rgba* c = Pick(wallColors))
        if (wall) wall->color = *c;
    if (const Rgba* c = Pick(sandColors)) {
        if (sandWall) sandWall->color = *c;
        if (sand) sand->color = *c;
    }
    if (const Rgba* c = Pick(bgColors))
        if (bg) bg->color = *c;
}

void LevelTheme::DumpFields(nlohmann::json& out) const {
    auto hex = [](const std::shared_ptr<Material>& m) -> nlohmann::json {
        // A material that was not set is written as null; alpha is left out of the others.
        if (!m) return nullptr;
        return {m->color.r, m->color.g, m->color.b};
    };
    out["sand"] = hex(sand);
    out["sandWall"] = hex(sandWall);
    out["wall"] = hex(wall);
    out["bg"] = hex(bg);
}

}  // namespace sandsmash
