// A scene owns its root objects. The engine keeps the active scene and the
// persistent scene that holds objects marked to survive scene loads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sandsmash {

class GameObject;

class Scene {
public:
    std::string name;
    int buildIndex = -1;

    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
    bool isLoaded() const { return loaded_; }

private:
    friend class Engine;
    friend class GameObject;
    std::vector<std::unique_ptr<GameObject>> roots_;
    bool loaded_ = false;
};

// What a scene builder gets: the scene, and optional stages that an asynchronous
// load runs one per frame (so its progress is real). A synchronous load runs all.
class SceneBuild {
public:
    explicit SceneBuild(Scene& s) : scene(s) {}
    Scene& scene;
    void Stage(std::function<void()> work) { stages_.push_back(std::move(work)); }

private:
    friend class Engine;
    std::vector<std::function<void()>> stages_;
};

using SceneBuilder = std::function<void(SceneBuild&)>;

// Progress of an asynchronous load: 0..0.9 while building, 1 and done once the
// new scene has replaced the old one.
struct AsyncOperation {
    float progress = 0;
    bool isDone = false;
};

}  // namespace sandsmash
