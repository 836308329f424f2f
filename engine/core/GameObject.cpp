/*
 * Implements the scene tree and the transforms that hang on it. World-space values are not cached:
 * they are worked out on each call by walking up the parents, so they follow a change of parent or
 * local value at once. An object is owned by its parent's child list or by the scene's root list,
 * and SetParent moves that ownership while keeping the back pointers in step. SetActive and
 * SetParent both compare the effective active state before and after, and call the engine only if
 * it flipped in a loaded scene.
 */
#include "engine/core/GameObject.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace sandsmash {

// ---- Transform ----

GameObject* Transform::parent() const { return owner_->parent(); }

// The local matrix stands on the right, so a point passes through this object's own transform
// first and then through each ancestor's. The recursion ends at the root.
Mat4 Transform::localToWorldMatrix() const {
    Mat4 local = Mat4::TRS(localPosition, localRotation, localScale);
    GameObject* p = owner_ ? owner_->parent() : nullptr;
    return p ? p->transform.localToWorldMatrix() * local : local;
}

// The parent's matrix is applied to localPosition, so this object's own rotation and scale play no
// part.
Vec3 Transform::position() const {
    GameObject* p = owner_ ? owner_->parent() : nullptr;
    return p ? p->transform.TransformPoint(localPosition) : localPosition;
}

void Transform::SetPosition(Vec3 world) {
    GameObject* p = owner_ ? owner_->parent() : nullptr;
    localPosition = p ? p->transform.InverseTransformPoint(world) : world;
}

Quat Transform::rotation() const {
    GameObject* p = owner_ ? owner_->parent() : nullptr;
    return p ? p->transform.rotation() * localRotation : localRotation;
}

// Solves parent * local = world for local. Normalizing keeps rounding errors from building up in
// the quaternion.
void Transform::SetRotation(Quat world) {
    GameObject* p = owner_ ? owner_->parent() : nullptr;
    localRotation = p ? (p->transform.rotation().Inverse() * world).Normalized() : world;
}

// A per-axis product that ignores rotation between levels: 2 on the parent's x and 3 on the local
// x give 6.
Vec3 Transform::lossyScale() const {
    GameObject* p = owner_ ? owner_->parent() : nullptr;
    return p ? Vec3::Scale(p->transform.lossyScale(), localScale) : localScale;
}

// atan2 yields -180 to 180 degrees, so a turn of 270 about z reads as -90.
Vec3 Transform::eulerAnglesZ() const {
    Quat q = rotation();
    float z = std::atan2(2 * (q.w * q.z + q.x * q.y), 1 - 2 * (q.y * q.y + q.z * q.z));
    return {0, 0, z * 180.0f / 3.14159265358979f};
}

// Multiplying on the right turns the object about its own axes rather than its parent's.
void Transform::Rotate(Vec3 e) {
    localRotation = (localRotation * Quat::Euler(e.x, e.y, e.z)).Normalized();
}

// ---- GameObject ----

GameObject::GameObject() { transform.owner_ = this; }

GameObject::~GameObject() = default;

// Null when no engine is running, so the result needs a check.
GameObject* GameObject::Create(const std::string& name, GameObject* parent) {
    Engine* e = Engine::Current();
    return e ? e->CreateObject(name, parent) : nullptr;
}

bool GameObject::activeInHierarchy() const {
    for (const GameObject* g = this; g; g = g->parent_)
        if (!g->activeSelf_) return false;
    return true;
}

// Under an inactive parent the flag changes but the effective state is false before and after, so
// the engine is not called.
void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    bool wasActive = activeInHierarchy();
    activeSelf_ = active;
    bool isActive = activeInHierarchy();
    Engine* e = Engine::Current();
    if (!e || wasActive == isActive || !scene_ || !scene_->isLoaded()) return;
    if (isActive)
        e->ActivateHierarchy(*this);
    else
        e->DeactivateHierarchy(*this);
}

GameObject* GameObject::root() {
    GameObject* g = this;
    while (g->parent_) g = g->parent_;
    return g;
}

std::string GameObject::Path() const {
    return parent_ ? parent_->Path() + "/" + name : name;
}

// Siblings may share a name. For "arm/hand" a first "arm" without a "hand" does not end the
// search; the next "arm" is tried too.
GameObject* GameObject::FindChild(const std::string& childName) const {
    auto slash = childName.find('/');
    std::string first = childName.substr(0, slash);
    for (auto& c : children_) {
        if (c->name != first) continue;
        if (slash == std::string::npos) return c.get();
        if (auto* deeper = c->FindChild(childName.substr(slash + 1))) return deeper;
    }
    return nullptr;
}

void GameObject::SetParent(GameObject* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    // Starts at newParent itself, so parenting an object to itself is refused as well. A cycle
    // would make the walks up the tree endless.
    for (GameObject* g = newParent; g; g = g->parent_) {
        if (g == this) {
            Log::Error("Cannot parent %s under its own child", name.c_str());
            return;
        }
    }
    // Read before parent_ changes, because these values are computed through the current parent
    // chain.
    Vec3 worldPos = transform.position();
    Quat worldRot = transform.rotation();
    Vec3 worldScale = transform.lossyScale();
    bool wasActive = activeInHierarchy();

    // Take ownership out of the old container.
    std::unique_ptr<GameObject> self;
    auto& from = parent_ ? parent_->children_ : scene_->roots_;
    for (auto it = from.begin(); it != from.end(); ++it) {
        if (it->get() == this) {
            // Ownership must leave the slot before the erase, which would otherwise destroy this
            // very object.
            self = std::move(*it);
            from.erase(it);
            break;
        }
    }
    parent_ = newParent;
    Scene* newScene = newParent ? newParent->scene_ : scene_;
    if (newParent)
        newParent->children_.push_back(std::move(self));
    else
        scene_->roots_.push_back(std::move(self));
    // The whole subtree changes scene together, so that no descendant keeps a pointer to the old
    // one.
    if (newScene != scene_) {
        std::vector<GameObject*> stack{this};
        while (!stack.empty()) {
            GameObject* g = stack.back();
            stack.pop_back();
            g->scene_ = newScene;
            for (auto& c : g->children_) stack.push_back(c.get());
        }
    }
    if (worldPositionStays) {
        // parent_ is already the new parent here, so the setters convert the saved world values
        // into its space.
        transform.SetPosition(worldPos);
        transform.SetRotation(worldRot);
        Vec3 ps = newParent ? newParent->transform.lossyScale() : Vec3::One();
        // A world scale of 6 under a parent scale of 2 gives a local 3. On an axis where the
        // parent's scale is zero, the world value is kept to avoid dividing by zero.
        transform.localScale = {ps.x != 0 ? worldScale.x / ps.x : worldScale.x,
                                ps.y != 0 ? worldScale.y / ps.y : worldScale.y,
                                ps.z != 0 ? worldScale.z / ps.z : worldScale.z};
    }
    bool isActive = activeInHierarchy();
    Engine* e = Engine::Current();
    if (e && wasActive != isActive && scene_ && scene_->isLoaded()) {
        if (isActive)
            e->ActivateHierarchy(*this);
        else
            e->DeactivateHierarchy(*this);
    }
}

Component* GameObject::AttachComponent(std::unique_ptr<Component> c, uint32_t hookMask) {
    Engine* e = Engine::Current();
    Component* raw = c.get();
    raw->owner_ = this;
    raw->hookMask_ = hookMask;
    components_.push_back(std::move(c));
    // Called last, when the component already has its owner and hook mask and is in the list.
    if (e) e->OnComponentAdded(*raw);
    return raw;
}

}  // namespace sandsmash
