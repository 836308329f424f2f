// The engine: owns the scenes, the object slots behind handles, the per-hook
// lists, routines, delayed calls, time and the scene build list, and runs one
// frame at a time (Frame never loops by itself; the platform's loop calls it).
//
// Frame order: input -> fixed steps (FixedUpdate, then physics systems) ->
// Update -> routines -> delayed calls -> LateUpdate -> render -> destroy what
// was marked -> scene loads. One engine runs at a time (Engine::Current()).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"

namespace sandsmash {

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine* Current();

    // ---- frame ----
    void Frame(float unscaledDt);
    // Steps n frames of fixed length: the headless runner.
    void RunFrames(int n, float dt = 1.0f / 60.0f);
    // Steps fixed frames until done() holds (checked after each frame) or maxFrames
    // ran; returns whether done() held.
    bool RunUntil(const std::function<bool()>& done, int maxFrames, float dt = 1.0f / 60.0f);
    bool inFrame() const { return inFrame_; }

    // Systems the platform layers plug in (each may be empty).
    std::function<void()> pollInput;
    std::vector<std::function<void(float)>> fixedStepSystems;  // after FixedUpdate
    std::vector<std::function<void()>> afterFixedStepSystems;  // collision callbacks
    std::function<void()> render;
    std::vector<std::function<void()>> endOfFrame;  // after destruction and loads

    // ---- time ----
    float deltaTime() const { return inFixedStep_ ? fixedDeltaTime : deltaTime_; }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;  // caps fixed-step catch-up only
    float timeScale = 1.0f;
    double time() const { return time_; }
    double unscaledTime() const { return unscaledTime_; }
    int64_t frameCount() const { return frameCount_; }

    // ---- objects ----
    GameObject* CreateObject(const std::string& name, GameObject* parent = nullptr);
    void Destroy(GameObject* object);  // at the end of the frame
    void Destroy(Component* component);
    void DestroyImmediate(GameObject* object);
    void KeepAcrossLoads(GameObject* object);
    Object* Resolve(ObjectId id) const;

    // Templates: named factories; copies are named "<name>(Clone)".
    void RegisterTemplate(const std::string& name, std::function<void(GameObject&)> factory);
    bool HasTemplate(const std::string& name) const;
    GameObject* Instantiate(const std::string& templateName, Vec3 position = {},
                            Quat rotation = {}, GameObject* parent = nullptr);

    // Finding (active objects of the loaded scenes, creation order within a scene).
    GameObject* FindWithTag(const std::string& tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag) const;
    GameObject* Find(const std::string& name) const;  // a name, or a "/a/b" path
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
    void ForEachObject(const std::function<void(GameObject&)>& visit) const;  // all loaded

    // ---- scenes ----
    int AddScene(const std::string& name, SceneBuilder builder);  // returns build index
    int SceneCount() const { return static_cast<int>(buildList_.size()); }
    int BuildIndexOf(const std::string& name) const;  // -1 when not in the build list
    const std::string& SceneNameAt(int buildIndex) const;
    // Synchronous loads apply at the end of the current frame, or at once outside one.
    bool LoadScene(int buildIndex);
    bool LoadScene(const std::string& name);
    // Builds over the next frames; null (with an error line) for an unknown name.
    std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
    Scene& activeScene() { return *activeScene_; }
    const Scene& activeScene() const { return *activeScene_; }
    Scene& persistentScene() { return *persistentScene_; }
    // The name of the scene the active one replaced: the active scene's own
    // name after a reload of the same scene (a retry or restart).
    const std::string& previousSceneName() const { return previousSceneName_; }

    // ---- routines and delayed calls (used through Component) ----
    RoutineId StartRoutine(Component& owner, Routine routine);
    void StopRoutine(Component& owner, RoutineId id);
    void StopAllRoutines(const Component& owner);
    int RunningRoutineCount() const;
    void Invoke(Component& owner, const std::string& name, float delay, float repeat,
                std::function<void()> call);
    void CancelInvoke(const Component& owner, const std::string* name);
    bool IsInvoking(const Component& owner, const std::string& name) const;

    // Lifecycle calls for components added outside a build wait until the
    // outermost scope closes, so a factory can set fields before Awake.
    class DeferScope {
    public:
        explicit DeferScope(Engine& e) : e_(e) { ++e_.deferDepth_; }
        ~DeferScope() {
            if (--e_.deferDepth_ == 0) e_.FlushAwake();
        }

    private:
        Engine& e_;
    };

private:
    friend class GameObject;
    friend class Component;

    struct Slot {
        Object* object = nullptr;
        uint32_t generation = 1;
    };
    struct RoutineEntry {
        RoutineId id;
        ObjectId owner;
        Routine::HandleType handle;
        bool stopped = false;
        bool running = false;
    };
    struct DelayedCall {
        ObjectId owner;
        std::string name;
        double due;
        float repeat;
        std::function<void()> call;
        bool cancelled = false;
    };
    struct PendingLoad {
        int buildIndex;
        std::shared_ptr<AsyncOperation> op;  // null for a synchronous load
        std::unique_ptr<Scene> scene;
        std::unique_ptr<SceneBuild> build;
        size_t stagesDone = 0;
        bool builderRan = false;
    };

    void Register(Object& object);
    void Unregister(Object& object);
    void OnComponentAdded(Component& c);
    void FlushAwake();
    void AwakeAndEnable(Component& c);
    std::vector<ObjectId> ComponentIdsOf(GameObject& root, bool activeOnly);
    void ActivateHierarchy(GameObject& go);
    void DeactivateHierarchy(GameObject& go);
    void RunPendingStarts();
    void CallHookList(std::vector<ObjectId>& list, void (Component::*hook)());
    void RunRoutines();
    void ResumeRoutine(RoutineEntry& entry);
    void RunDelayedCalls();
    void ProcessDestroyQueue();
    void DestroyNow(GameObject& go);
    void DestroyComponentNow(Component& c);
    void CallOnDestroyTree(GameObject& go);
    void ReleaseTree(GameObject& go);
    void CompactLists();
    void ProcessLoads();
    void RunBuilder(PendingLoad& load);
    void ActivateLoadedScene(PendingLoad& load);
    void UnloadScene(Scene& scene);
    bool ComponentRuns(const Component& c) const;
    void ForEachIn(const Scene& s, const std::function<void(GameObject&)>& visit) const;
    std::unique_ptr<Scene> NewScene(const std::string& name, int buildIndex);

    std::vector<Slot> slots_;
    uint32_t generationBase_ = 1;
    std::vector<uint32_t> freeSlots_;
    std::unique_ptr<Scene> activeScene_;
    std::string previousSceneName_;
    std::unique_ptr<Scene> persistentScene_;
    Scene* buildTarget_ = nullptr;

    std::vector<ObjectId> updateList_, lateUpdateList_, fixedList_;
    std::vector<ObjectId> pendingAwake_;
    std::vector<ObjectId> pendingStart_;
    std::vector<RoutineEntry> routines_;
    RoutineId nextRoutineId_ = 1;
    std::vector<DelayedCall> delayed_;
    std::vector<ObjectId> destroyQueue_;
    // A deque, so a load asked for while another wakes its scene (from Awake or a
    // stage) keeps the one in progress where it is.
    std::deque<PendingLoad> loads_;
    int deferDepth_ = 0;

    struct BuildEntry {
        std::string name;
        SceneBuilder builder;
    };
    std::vector<BuildEntry> buildList_;
    std::unordered_map<std::string, std::function<void(GameObject&)>> templates_;

    float deltaTime_ = 0, unscaledDeltaTime_ = 0;
    double time_ = 0, unscaledTime_ = 0;
    double fixedAccumulator_ = 0;
    int64_t frameCount_ = 0;
    bool inFrame_ = false;
    bool inFixedStep_ = false;
    bool listsDirty_ = false;
};

template <class T>
T* Engine::FindObjectOfType(bool includeInactive) const {
    T* found = nullptr;
    ForEachObject([&](GameObject& go) {
        if (found || (!includeInactive && !go.activeInHierarchy())) return;
        found = go.GetComponent<T>();
    });
    return found;
}

template <class T>
std::vector<T*> Engine::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    ForEachObject([&](GameObject& go) {
        if (!includeInactive && !go.activeInHierarchy()) return;
        for (auto& c : go.components())
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    });
    return out;
}

// Shorthands for component code.
inline void Destroy(GameObject* object) { Engine::Current()->Destroy(object); }
inline void Destroy(Component* component) { Engine::Current()->Destroy(component); }
inline void KeepAcrossLoads(GameObject* object) { Engine::Current()->KeepAcrossLoads(object); }

}  // namespace sandsmash
