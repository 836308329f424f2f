/*
 * Gives components their enable switch, type name and shortcuts to the engine. SetEnabled runs the
 * hooks itself and queues Start with the engine, while routines and delayed calls are passed on to
 * the current engine with this component as owner, so they need an engine to exist.
 */
#include "engine/core/Component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "engine/core/Engine.h"

namespace sandsmash {

Transform& Component::transform() const { return owner_->transform; }
const std::string& Component::name() const { return owner_->name; }

bool Component::isActiveAndEnabled() const {
    return enabled_ && owner_ && owner_->activeInHierarchy() && !destroyed_;
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Before Awake, or on an inactive object, only the flag changes; the engine calls OnEnable
    // later if the flag is still set.
    if (!awoken_ || !owner_->activeInHierarchy() || destroyed_) return;
    if (enabled && !enableCalled_) {
        // Set before the hook runs, so a nested call does not run OnEnable twice.
        enableCalled_ = true;
        OnEnable();
        if (!started_ && !startQueued_) {
            startQueued_ = true;
            if (Engine* e = Engine::Current()) e->pendingStart_.push_back(id());
        }
    } else if (!enabled && enableCalled_) {
        enableCalled_ = false;
        OnDisable();
    }
}

const char* Component::TypeName() const {
    // Demangled once per type and kept for the program's life (main thread only).
    static std::unordered_map<std::type_index, std::string> names;
    auto [it, added] = names.try_emplace(std::type_index(typeid(*this)));
    if (added) {
        int status = 0;
        std::unique_ptr<char, void (*)(void*)> demangled(
            abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status), std::free);
        std::string name = (status == 0 && demangled) ? demangled.get() : typeid(*this).name();
        // Keeps what follows the last "::", so sandsmash::AudioSource becomes AudioSource.
        auto pos = name.rfind("::");
        it->second = pos == std::string::npos ? name : name.substr(pos + 2);
    }
    // Map elements stay put when others are added, so the returned pointer stays valid.
    return it->second.c_str();
}

void Component::DumpFields(nlohmann::json&) const {}

RoutineId Component::StartRoutine(Routine routine) {
    return Engine::Current()->StartRoutine(*this, std::move(routine));
}
void Component::StopRoutine(RoutineId id) { Engine::Current()->StopRoutine(*this, id); }
void Component::StopAllRoutines() { Engine::Current()->StopAllRoutines(*this); }

void Component::Invoke(const std::string& name, float delaySeconds, std::function<void()> call) {
    // A repeat of -1 means the call runs once.
    Engine::Current()->Invoke(*this, name, delaySeconds, -1, std::move(call));
}
void Component::InvokeRepeating(const std::string& name, float delaySeconds, float repeatSeconds,
                                std::function<void()> call) {
    Engine::Current()->Invoke(*this, name, delaySeconds, repeatSeconds, std::move(call));
}
void Component::CancelInvoke(const std::string& name) {
    Engine::Current()->CancelInvoke(*this, &name);
}
// A null name cancels this component's calls whatever their names.
void Component::CancelInvoke() { Engine::Current()->CancelInvoke(*this, nullptr); }
bool Component::IsInvoking(const std::string& name) const {
    return Engine::Current()->IsInvoking(*this, name);
}

}  // namespace sandsmash
