// Presses on 3D colliders, the way a touch on a scene object reaches it: each
// frame PointerPressInput casts the main camera's ray through a press that is
// not over the UI; the object hit and its parents get OnMouseDown on their
// components that implement PointerPressHandler, then OnMouseDrag every frame
// while the pointer stays down, then OnMouseUp when it is lifted.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace sandsmash {

class PointerPressHandler {
public:
    virtual ~PointerPressHandler() = default;
    virtual void OnMouseDown() {}
    virtual void OnMouseDrag() {}
    virtual void OnMouseUp() {}
};

class PointerPressInput : public Component {
public:
    float maxDistance = 1000;

    void Update() override;
    const char* TypeName() const override { return "PointerPressInput"; }

private:
    std::vector<Handle<Component>> pressed_;
};

}  // namespace sandsmash
