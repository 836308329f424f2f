// Layer names of scene objects (GameObject::layer is the number). The built-in
// layers keep the numbers every engine of this kind uses; "UI" is 5.
//   int ui = LayerMask::NameToLayer("UI");   // 5
//   if (go.layer == ui) ...
#pragma once

#include <array>
#include <string>

namespace sandsmash::LayerMask {

inline constexpr int kDefault = 0;
inline constexpr int kTransparentFX = 1;
inline constexpr int kIgnoreRaycast = 2;
inline constexpr int kWater = 4;
inline constexpr int kUI = 5;

inline const std::array<const char*, 32>& Names() {
    static const std::array<const char*, 32> names = {
        "Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
    return names;
}

// -1 for a name no layer carries.
inline int NameToLayer(const std::string& name) {
    if (name.empty()) return -1;
    const auto& names = Names();
    for (int i = 0; i < 32; ++i)
        if (name == names[i]) return i;
    return -1;
}

inline std::string LayerToName(int layer) {
    if (layer < 0 || layer >= 32) return "";
    return Names()[layer];
}

// Bit mask of the named layers (unknown names add nothing).
template <class... Names_>
int GetMask(const Names_&... names) {
    int mask = 0;
    for (const std::string& n : {std::string(names)...}) {
        int l = NameToLayer(n);
        if (l >= 0) mask |= 1 << l;
    }
    return mask;
}

}  // namespace sandsmash::LayerMask
