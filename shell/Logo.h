// Lets the logo of a sand-ball level scene show only in the first level opened.
// The level flow creates an object carrying a Logo at the start of every level:
// the first Logo stays (its own object survives scene loads) and the level's
// object tagged "Logo" stays with its scene; every later Logo removes the
// tagged logo of its level and its own object at once. Remove() ends the live
// one, so the next level shows its logo again.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace sandsmash {

class GameObject;

class Logo : public Component {
public:
    static inline Handle<Logo> instance;
    Handle<GameObject> logo;  // the object tagged "Logo" when this was created

    void Awake() override;
    void OnDestroy() override;
    void Remove();
};

}  // namespace sandsmash
