// Single-instance base for the per-scene managers of the sand-ball levels:
// the first object of class T registers itself and is reached through
// T::Instance(); later ones are reported and left unregistered. Not kept
// across scene loads: a new scene's manager registers once the old one is gone.
//
//   class GameManager : public Singleton<GameManager> {
//       void Awake() override { Singleton::Awake(); ... }
//       void OnDestroy() override { Singleton::OnDestroy(); ... }
//   };
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Log.h"

namespace sandsmash {

template <class T>
class Singleton : public Component {
public:
    static T* Instance() { return instance.Get(); }
    static bool IsInitialized() { return instance.Get() != nullptr; }

    void Awake() override {
        if (instance.Get()) {
            Log::Error("[Singleton] Trying to instantiate a second instance of a singleton class");
            return;
        }
        instance = Handle<T>(id());
    }

    void OnDestroy() override {
        if (instance.id() == id()) instance.Reset();
    }

protected:
    static inline Handle<T> instance;
};

}  // namespace sandsmash
