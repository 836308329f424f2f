// Base of everything the engine hands out handles for: scene objects and components.
#pragma once

#include "engine/core/Handle.h"

namespace sandsmash {

class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    ObjectId id() const { return id_; }

private:
    friend class Engine;
    ObjectId id_;
};

template <class T>
Handle<T>::Handle(const T* object) : id_(object ? object->id() : ObjectId{}) {}

}  // namespace sandsmash
