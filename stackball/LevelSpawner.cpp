/*
 * Builds the tower in one pass in Awake and keeps the player's level progress. The Tower functions
 * hold the arithmetic and touch no scene, while the spawner draws colours and a theme and
 * instantiates the rings. Moving on takes two steps: KeepFinishedLevel raises the stored level,
 * and NextLevel loads the scene again, where a new spawner reads that value.
 */
#include "stackball/LevelSpawner.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/StoredKeys.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Mesh.h"
#include "shell/SceneLoader.h"

namespace sandsmash {

namespace {
using StoredKeys::kLevel;

// The hue wraps to one turn and is scaled to six sectors, k being the sector and f the position in
// it. For h = 0.5 with s = v = 1, k is 3 and f is 0, which gives (0, 1, 1), cyan.
Rgba FromHsv(float h, float s, float v) {
    h = (h - std::floor(h)) * 6;
    int k = int(h) % 6;
    float f = h - std::floor(h);
    float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (k) {
        case 0: return {v, t, p, 1};
        case 1: return {q, v, p, 1};
        case 2: return {p, v, t, 1};
        case 3: return {p, q, v, 1};
        case 4: return {t, p, v, 1};
        default: return {v, p, q, 1};
    }
}
}  // namespace

namespace Tower {

int RingCount(int level, int addOn) { return 2 * (level + addOn); }

// The end is exclusive: level 20 chooses between variants 0 and 1, while from level 101 on only
// variant 3 is left.
std::pair<int, int> VariantRange(int level) {
    if (level <= 20) return {0, 2};
    if (level <= 50) return {1, 3};
    if (level <= 100) return {2, 4};
    return {3, 4};
}

// At level 10, rings between depths 3 and 6 are turned whatever v is, and those below depth 8 only
// when v exceeds 0.75.
bool Flipped(float depth, int level, float v) {
    float L = float(level);
    if (0.3f * L <= depth && depth <= 0.6f * L) return true;
    return depth >= 0.8f * L && v > 0.75f;
}

Rgba PlusGrey(Rgba c) { return {c.r + 0.5f, c.g + 0.5f, c.b + 0.5f, c.a + 1}; }

}  // namespace Tower

void LevelSpawner::ColourScheme() {
    // Hue, saturation and value drawn in that order.
    float h = Random::Value();
    float s = Random::Range(0.5f, 1.0f);
    // Both bounds are 1, so the colour has full brightness.
    float v = Random::Range(1.0f, 1.0f);
    Rgba plate = FromHsv(h, s, v);
    // The materials are shared, so a new colour reaches everything drawn with them without a
    // rebuild.
    if (plateMat) plateMat->color = plate;
    if (baseMat) baseMat->color = Tower::PlusGrey(plate);
    if (MeshRenderer* ball = playerMesh.Get(); ball && ball->material) ball->material->color = plate;
}

void LevelSpawner::ModelSelection() {
    int t = Random::Range(0, 5);
    for (int k = 0; k < 4; ++k) {
        // Theme 2 takes names 8 to 11. A list that is too short leaves empty names.
        size_t index = size_t(4 * t + k);
        themeModels[size_t(k)] = index < model.size() ? model[index] : std::string();
    }
}

void LevelSpawner::Awake() {
    ColourScheme();
    level = PreferenceStore::Instance().GetInt(kLevel, 1);
    // The extra depth ends here: level 9 has 2 × (9 + 7) = 32 rings, level 10 has 20.
    if (level >= 10) addOn = 0;
    ModelSelection();
    // Drawn once per tower, so the deep rings flip together or not at all.
    const float v = Random::Value();
    Engine* engine = Engine::Current();
    Rotator* rotator = engine->FindObjectOfType<Rotator>();
    const auto [first, last] = Tower::VariantRange(level);
    // Steps of 0.5 are exact in a float, so the ring count does not drift. The twist is 8 degrees
    // per unit, or 4 per ring.
    for (i = 0; i > -float(level + addOn); i -= 0.5f) {
        int variant = first + 1 == last ? first : Random::Range(first, last);
        GameObject* ring = engine->Instantiate(themeModels[size_t(variant)], {0, i - 0.01f, 0},
                                               Quat::Euler(0, i * 8, 0));
        if (!ring) continue;
        temp1 = ring;
        if (Tower::Flipped(std::fabs(i), level, v)) ring->transform.Rotate({0, 180, 0});
        if (rotator) ring->SetParent(rotator->gameObject(), true);
    }
    // The loop has left i one step below the last ring: at level 1 that ring is at -7.5 and the
    // platform at -8.01.
    temp2 = engine->Instantiate(winTemplate, {0, i - 0.01f, 0});
}

void LevelSpawner::Update() {
    if (Input::GetMouseButtonDown(1)) ColourScheme();
}

void LevelSpawner::NextLevel() {
    // The scene runs on under the loading panel; a second tap there must not skip a level.
    if (nextLevelAsked_) return;
    nextLevelAsked_ = true;
    KeepFinishedLevel();
    if (SceneLoader* loader = SceneLoader::SCENELOADER.Get()) {
        loader->LoadNext(SceneName::StackBall);
    } else if (Engine* engine = Engine::Current()) {
        // Opened without the entry scene (a test or a --scene run): load directly.
        engine->LoadSceneAsync(ToString(SceneName::StackBall));
    }
}

void LevelSpawner::KeepFinishedLevel() {
    if (levelKept_) return;
    levelKept_ = true;
    auto& store = PreferenceStore::Instance();
    // Counts up from the stored value, with 1 as the default, so the first finish stores 2.
    store.SetInt(kLevel, store.GetInt(kLevel, 1) + 1);
}

void LevelSpawner::DumpFields(nlohmann::json& out) const {
    out["level"] = level;
    out["addOn"] = addOn;
    out["i"] = i;
}

void Rotator::Update() { transform().Rotate({0, speed * Time::deltaTime(), 0}); }

}  // namespace sandsmash
