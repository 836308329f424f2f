// Scene objects: a name, tag, layer, active flag and transform, owning their
// components and children. Created through GameObject::Create (into the scene
// being built, else the active scene) or Engine::Instantiate (from a template).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/Mat4.h"
#include "common/Vec.h"
#include "engine/core/Object.h"

namespace sandsmash {

// Declarations are enough for the pointers below. Component.h is included further down, once
// GameObject is complete, because the template bodies need the full Component type.
class Component;
class GameObject;
class Scene;

// Position, rotation and scale relative to the parent, with world-space views.
class Transform {
public:
    // These three local values are the stored state; the world-space methods derive from them.
    // Writing one directly also moves the descendants in world space.
    Vec3 localPosition;
    Quat localRotation;
    Vec3 localScale{1, 1, 1};

    Vec3 position() const;
    void SetPosition(Vec3 world);
    Quat rotation() const;
    void SetRotation(Quat world);
    Vec3 lossyScale() const;
    Vec3 eulerAnglesZ() const;  // (0, 0, z degrees) of a rotation about z; enough for 2D
    void Rotate(Vec3 eulerDegrees);
    // The delta is in world axes, whatever way the object or its parent is turned.
    void Translate(Vec3 delta) { SetPosition(position() + delta); }

    Mat4 localToWorldMatrix() const;
    // Built and inverted anew on each call, so keep the matrix when converting many points.
    Mat4 worldToLocalMatrix() const { return localToWorldMatrix().Inverse(); }
    Vec3 TransformPoint(Vec3 local) const { return localToWorldMatrix().MultiplyPoint(local); }
    Vec3 InverseTransformPoint(Vec3 world) const { return worldToLocalMatrix().MultiplyPoint(world); }
    Vec3 up() const { return rotation() * Vec3::Up(); }
    Vec3 right() const { return rotation() * Vec3::Right(); }
    Vec3 forward() const { return rotation() * Vec3::Forward(); }

    // Needs an owner, as does parent(). The world-space getters and setters instead treat a
    // transform without one as a root.
    GameObject& gameObject() const { return *owner_; }
    GameObject* parent() const;

private:
    friend class GameObject;
    // Set by GameObject's constructor. Assigning a whole Transform copies this pointer too, so
    // copy the three local fields to take over another object's pose.
    GameObject* owner_ = nullptr;
};

// A node of the scene tree with exactly one owner, its parent or its scene. Pointers handed out by
// the methods are borrowed and end with the object; keep a handle for longer use.
class GameObject : public Object {
public:
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    Transform transform;

    // Creates an object in the scene being built (or the active scene), or under parent.
    static GameObject* Create(const std::string& name, GameObject* parent = nullptr);

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);

    GameObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    void SetParent(GameObject* newParent, bool worldPositionStays = true);
    GameObject* FindChild(const std::string& childName) const;  // direct child, or "a/b" path
    GameObject* root();
    Scene* scene() const { return scene_; }
    std::string Path() const;  // names from the root, joined by '/'

    template <class T, class... Args>
    T* AddComponent(Args&&... args);
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    Handle<GameObject> handle() const { return Handle<GameObject>(id()); }

    // Defined in the .cpp, since the owning pointers need the complete Component type to destroy
    // what they hold.
    ~GameObject() override;

private:
    friend class Engine;
    friend class Scene;
    GameObject();

    Component* AttachComponent(std::unique_ptr<Component> c, uint32_t hookMask);
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;

    // The object's own switch, kept when an ancestor is turned off. The effective state also needs
    // each ancestor's switch to be on.
    bool activeSelf_ = true;
    bool destroyMarked_ = false;
    // Borrowed back pointer, null for a root object. It must change together with the list that
    // owns this object.
    GameObject* parent_ = nullptr;
    // Equal to the parent's scene; SetParent passes a new one down the subtree.
    Scene* scene_ = nullptr;
    // The order matters: name and component searches go through it from the front.
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace sandsmash

#include "engine/core/Component.h"

namespace sandsmash {

// The hook mask is taken here because T is still known; AttachComponent sees just a Component. T's
// constructor runs before the component has an owner.
template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent takes a Component type");
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    return static_cast<T*>(AttachComponent(std::move(c), ComponentHooks<T>()));
}

// dynamic_cast also matches classes derived from T. With several matches, the one attached first
// wins.
template <class T>
T* GameObject::GetComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

// Depth first: an object's own components come before those of its children. With firstOnly the
// walk stops at the first match.
template <class T>
void GameObject::CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const {
    // Looks at the ancestors too, so a search that starts below an inactive object finds nothing
    // unless includeInactive is set.
    if (!includeInactive && !activeInHierarchy()) return;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) {
            out.push_back(t);
            if (firstOnly) return;
        }
    for (auto& child : children_) {
        child->CollectInChildren(out, includeInactive, firstOnly);
        // The caller passes an empty list, so an entry here means that this child's branch had the
        // match.
        if (firstOnly && !out.empty()) return;
    }
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, true);
    return out.empty() ? nullptr : out.front();
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, false);
    return out;
}

}  // namespace sandsmash

namespace sandsmash {
// Finds a component on the same object. AttachComponent sets the owner after construction, so a
// component's constructor must not call this.
template <class T>
T* Component::GetComponent() const {
    return owner_->GetComponent<T>();
}
}  // namespace sandsmash
