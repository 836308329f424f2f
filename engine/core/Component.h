// Components: small behaviours attached to scene objects. Override the hooks you
// need; the engine detects overrides when the component is added and keeps a
// list per hook, so hooks a component does not override cost nothing.
//
// Order: Awake (on creation; for scene data, after the builder has set the
// fields) -> OnEnable -> Start (once, before the first FixedUpdate/Update) ->
// FixedUpdate / Update / routines / delayed calls / LateUpdate each frame ->
// OnDisable -> OnDestroy. Hooks run only on active, enabled components.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace sandsmash {

class GameObject;
class Transform;

enum ComponentHook : uint32_t {
    kHookUpdate = 1u << 0,
    kHookLateUpdate = 1u << 1,
    kHookFixedUpdate = 1u << 2,
};

class Component : public Object {
public:
    ~Component() override = default;

    GameObject* gameObject() const { return owner_; }
    Transform& transform() const;
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    // Lifecycle hooks (public so the engine's override detection can see them).
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    // The type name shown in scene dumps, and the public values worth showing.
    virtual const char* TypeName() const;
    virtual void DumpFields(nlohmann::json& out) const;

    // Routines and delayed calls owned by this component.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();
    void Invoke(const std::string& name, float delaySeconds, std::function<void()> call);
    void InvokeRepeating(const std::string& name, float delaySeconds, float repeatSeconds,
                         std::function<void()> call);
    void CancelInvoke(const std::string& name);
    void CancelInvoke();
    bool IsInvoking(const std::string& name) const;

    template <class T>
    T* GetComponent() const;
    template <class T>
    Handle<T> handle() const requires std::is_base_of_v<Component, T> {
        return Handle<T>(id());
    }

protected:
    Component() = default;

private:
    friend class Engine;
    friend class GameObject;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enableCalled_ = false;  // OnEnable ran and OnDisable has not yet
    bool started_ = false;
    bool startQueued_ = false;
    bool destroyMarked_ = false;
    bool destroyed_ = false;
    uint32_t hookMask_ = 0;
};

// Which per-frame hooks T overrides: a member pointer to an overridden hook has
// the overriding class as its class type.
template <class T>
constexpr uint32_t ComponentHooks() {
    uint32_t mask = 0;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) mask |= kHookUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>)
        mask |= kHookLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>)
        mask |= kHookFixedUpdate;
    return mask;
}

}  // namespace sandsmash
