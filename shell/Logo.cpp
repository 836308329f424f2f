/*
 * Awake claims the static handle while it is empty, otherwise discards the newcomer; Remove frees
 * it.
 */
#include "shell/Logo.h"

#include "engine/core/Engine.h"

namespace sandsmash {

void Logo::Awake() {
    GameObject* tagged = Engine::Current()->FindWithTag("Logo");
    logo = tagged ? tagged->handle() : Handle<GameObject>();
    if (!instance) {
        instance = this;
        KeepAcrossLoads(gameObject());
        return;
    }
    if (tagged) Destroy(tagged);
    Destroy(gameObject());
}

void Logo::Remove() {
    instance.Reset();
    Destroy(gameObject());
}

void Logo::OnDestroy() {
    // A later Logo that destroyed itself must not clear the first one's handle.
    if (instance.Get() == this) instance.Reset();
}

}  // namespace sandsmash
