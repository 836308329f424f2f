// One registered instance per class T, reached through T::instance (a handle)
// or T::Instance().
//
// Lifetime::Scene: the first object of T registers; a later one is reported
// with one error line and stays in the scene unregistered. The registration
// ends with the object, so a new scene's manager registers once the old one
// is gone (the sand-ball managers).
// Lifetime::Persistent: the first object is kept across scene loads; a copy
// made by a later load of its scene destroys its own object (the services).
//
//   class ScoreManager : public kit::SingleInstance<ScoreManager, kit::Lifetime::Persistent> {
//       void Awake() override { if (!Register()) return; ... }
//   };
//
// A derived class that overrides OnDestroy calls SingleInstance::OnDestroy.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Handle.h"
#include "engine/core/Log.h"

namespace sandsmash::kit {

enum class Lifetime { Scene, Persistent };

template <class T, Lifetime L = Lifetime::Scene>
class SingleInstance : public Component {
public:
    static inline Handle<T> instance;
    static T* Instance() { return instance.Get(); }
    static bool IsInitialized() { return instance.Get() != nullptr; }

    void Awake() override { Register(); }
    void OnDestroy() override {
        if (instance.id() == id()) instance.Reset();
    }

protected:
    // True when this object is the registered instance after the call.
    bool Register() {
        if (T* live = instance.Get(); live && live != this) {
            if constexpr (L == Lifetime::Persistent) {
                Destroy(gameObject());
            } else {
                Log::Error("[Singleton] Trying to instantiate a second instance of a singleton class");
            }
            return false;
        }
        instance = Handle<T>(id());
        if constexpr (L == Lifetime::Persistent) KeepAcrossLoads(gameObject());
        return true;
    }
};

}  // namespace sandsmash::kit
