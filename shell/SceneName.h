// The catalogue of scenes opened through the SceneLoader. Each value's name is
// the name of its scene in the build list; the entry scene is not listed.
#pragma once

namespace sandsmash {

enum class SceneName {
    MainMenu = 0,
    ModeSelection = 1,
    FallingSand = 2,
    GamePlayKosmarSmash = 3,
    CitySmash = 4,
    CharacterSelectionKosmarSmash = 5,
    StackBall = 6,
    Loader = 7,
};

inline constexpr int kSceneNameCount = 8;

// "MainMenu", "ModeSelection", ... : the scene the value opens.
constexpr const char* ToString(SceneName name) {
    switch (name) {
        case SceneName::MainMenu: return "MainMenu";
        case SceneName::ModeSelection: return "ModeSelection";
        case SceneName::FallingSand: return "FallingSand";
        case SceneName::GamePlayKosmarSmash: return "GamePlayKosmarSmash";
        case SceneName::CitySmash: return "CitySmash";
        case SceneName::CharacterSelectionKosmarSmash: return "CharacterSelectionKosmarSmash";
        case SceneName::StackBall: return "StackBall";
        case SceneName::Loader: return "Loader";
    }
    return "";
}

// The value whose name is `text`; false when no value has that name.
inline bool TryParseSceneName(const char* text, SceneName& out) {
    for (int i = 0; i < kSceneNameCount; ++i) {
        const char* name = ToString(static_cast<SceneName>(i));
        const char *a = name, *b = text;
        while (*a && *a == *b) ++a, ++b;
        if (*a == 0 && *b == 0) {
            out = static_cast<SceneName>(i);
            return true;
        }
    }
    return false;
}

}  // namespace sandsmash
