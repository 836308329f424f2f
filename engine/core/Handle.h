// Typed handles: slot index + generation. A handle to a destroyed object reads
// as empty, the way a destroyed engine object compares equal to none. Turn a
// handle into a pointer only inside one function; never store the pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>

namespace sandsmash {

class Object;

struct ObjectId {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0 means none; live slots start at 1

    constexpr bool IsNone() const { return generation == 0; }
    constexpr bool operator==(const ObjectId&) const = default;
};

// Looks an id up in the running engine; null when destroyed or when no engine runs.
Object* ResolveObject(ObjectId id);

template <class T>
class Handle {
public:
    constexpr Handle() = default;
    explicit constexpr Handle(ObjectId id) : id_(id) {}
    Handle(const T* object);  // NOLINT: implicit, like assigning a reference in the editor
    template <class U>
    Handle(const Handle<U>& other) requires std::is_base_of_v<T, U> : id_(other.id()) {}

    T* Get() const { return static_cast<T*>(ResolveObject(id_)); }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    ObjectId id() const { return id_; }
    void Reset() { id_ = {}; }

    bool operator==(const Handle& o) const { return id_ == o.id_; }

private:
    ObjectId id_;
};

}  // namespace sandsmash
