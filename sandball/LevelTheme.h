// The sound button (two faces showing the sound manager's switch) and the
// level themes: one random colour each for the walls, the sand (surface and
// side walls alike) and the background, written into shared materials.
#pragma once

#include <memory>
#include <vector>

#include "common/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace sandsmash {

class GameObject;
class Material;

class AudioSettings : public Component {
public:
    Handle<GameObject> on, off;

    void ChangeSettings();
    void Awake() override { ShowFaces(); }
    const char* TypeName() const override { return "AudioSettings"; }

private:
    void ShowFaces();
};

class LevelTheme : public Component {
public:
    std::vector<Rgba> sandColors, wallColors, bgColors;
    std::shared_ptr<Material> wall, sand, sandWall, bg;

    void OnEnable() override;
    const char* TypeName() const override { return "LevelTheme"; }
    void DumpFields(nlohmann::json& out) const override;
};

}  // namespace sandsmash
