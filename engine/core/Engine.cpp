/*
 * Runs the game loop one frame at a time and manages the lifetime of objects, components, scenes,
 * routines and delayed calls. Objects live in trees owned by scenes, while the queues and hook
 * lists hold slot ids that are resolved again before use, since a hook may destroy what comes
 * next. A new component passes from the Awake queue to the Start queue, and its per-frame hooks
 * run after that. Destroy and in-frame scene loads are queued and applied after rendering, when no
 * hook list is being walked. The free functions at the top give handles, routines and the Time
 * helpers access to the current engine.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <cassert>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace sandsmash {

namespace {
Engine* g_current = nullptr;
// Highest slot generation any engine of this process has handed out, so a handle
// kept from an earlier engine (a static field, say) never matches a slot of a later one.
uint32_t g_generationHighWater = 0;
}

// Handles resolve through the current engine, so without one they yield null.
Object* ResolveObject(ObjectId id) { return g_current ? g_current->Resolve(id) : nullptr; }

namespace routine_detail {
double Now(bool scaled) {
    // Without an engine the clock reads 0, and the functions in Time likewise fall back to fixed
    // defaults.
    if (!g_current) return 0;
    return scaled ? g_current->time() : g_current->unscaledTime();
}
int64_t Frame() { return g_current ? g_current->frameCount() : 0; }
void ReportException() { Log::Error("A timed routine ended with an exception"); }
}  // namespace routine_detail

namespace Time {
float deltaTime() { return g_current ? g_current->deltaTime() : 0.0f; }
float unscaledDeltaTime() { return g_current ? g_current->unscaledDeltaTime() : 0.0f; }
float fixedDeltaTime() { return g_current ? g_current->fixedDeltaTime : 0.02f; }
void SetFixedDeltaTime(float s) {
    // Zero and negative steps are ignored, keeping the previous value.
    if (g_current && s > 0) g_current->fixedDeltaTime = s;
}
float timeScale() { return g_current ? g_current->timeScale : 1.0f; }
void SetTimeScale(float s) {
    // Negative scales become 0, which stops scaled time but not unscaled time.
    if (g_current) g_current->timeScale = std::max(0.0f, s);
}
double time() { return g_current ? g_current->time() : 0.0; }
double unscaledTime() { return g_current ? g_current->unscaledTime() : 0.0; }
int64_t frameCount() { return g_current ? g_current->frameCount() : 0; }
}  // namespace Time

Engine::Engine() {
    assert(!g_current && "one engine at a time");
    g_current = this;
    // Slots start above the generations used before: if an earlier engine reached generation 3,
    // new slots here start at 4.
    generationBase_ = g_generationHighWater + 1;
    activeScene_ = NewScene("Untitled", -1);
    // Both initial scenes count as loaded from the start, because FlushAwake holds back components
    // whose scene is not.
    activeScene_->loaded_ = true;
    persistentScene_ = NewScene("Persistent", -1);
    persistentScene_->loaded_ = true;
}

Engine::~Engine() {
    // Tear down as a scene unload would, so OnDisable/OnDestroy run and routines end.
    loads_.clear();
    // g_current stays set until the end, so OnDisable and OnDestroy can still resolve handles and
    // read the time.
    UnloadScene(*activeScene_);
    UnloadScene(*persistentScene_);
    // Unloading only marks routines as stopped. RunRoutines, which normally frees their coroutine
    // frames, will not run again, so they are freed here.
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    if (g_current == this) g_current = nullptr;
}

Engine* Engine::Current() { return g_current; }

std::unique_ptr<Scene> Engine::NewScene(const std::string& name, int buildIndex) {
    auto s = std::make_unique<Scene>();
    s->name = name;
    s->buildIndex = buildIndex;
    return s;
}

// ---------------------------------------------------------------- slots

void Engine::Register(Object& object) {
    // Takes the most recently freed slot, or appends a new one. The id pairs the slot's index with
    // its current generation, which is what lets Resolve tell a reused slot from the original.
    uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = static_cast<uint32_t>(slots_.size());
        slots_.push_back({nullptr, generationBase_});
    }
    slots_[index].object = &object;
    object.id_ = {index, slots_[index].generation};
    g_generationHighWater = std::max(g_generationHighWater, slots_[index].generation);
}

void Engine::Unregister(Object& object) {
    ObjectId id = object.id_;
    if (id.IsNone() || id.index >= slots_.size()) return;
    Slot& s = slots_[id.index];
    // A second call for the same object ends here, because the first one raised the generation.
    // Otherwise the slot would enter the free list twice and be given to two objects.
    if (s.generation != id.generation) return;
    s.object = nullptr;
    // Raising the generation makes ids already handed out stale at once. On wrap-around 0 is
    // skipped, so a slot never carries generation 0.
    if (++s.generation == 0) s.generation = 1;
    g_generationHighWater = std::max(g_generationHighWater, s.generation);
    freeSlots_.push_back(id.index);
    // Hook lists may still hold this id; CompactLists removes it at the end of the frame.
    listsDirty_ = true;
}

Object* Engine::Resolve(ObjectId id) const {
    if (id.IsNone() || id.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[id.index];
    return s.generation == id.generation ? s.object : nullptr;
}

// ---------------------------------------------------------------- objects

GameObject* Engine::CreateObject(const std::string& name, GameObject* parent) {
    // The new object is owned by its parent's child list or by a scene's root list; the returned
    // pointer does not own it. A parent decides the scene, even during a build. Without one, the
    // object goes to the scene being built, or else to the active scene.
    auto go = std::unique_ptr<GameObject>(new GameObject());
    go->name = name;
    GameObject* raw = go.get();
    Register(*raw);
    if (parent) {
        raw->parent_ = parent;
        raw->scene_ = parent->scene_;
        parent->children_.push_back(std::move(go));
    } else {
        Scene* target = buildTarget_ ? buildTarget_ : activeScene_.get();
        raw->scene_ = target;
        target->roots_.push_back(std::move(go));
    }
    return raw;
}

void Engine::OnComponentAdded(Component& c) {
    // Registration comes first because the lists below store the id it assigns.
    Register(c);
    if (c.hookMask_ & kHookUpdate) updateList_.push_back(c.id());
    if (c.hookMask_ & kHookLateUpdate) lateUpdateList_.push_back(c.id());
    if (c.hookMask_ & kHookFixedUpdate) fixedList_.push_back(c.id());
    pendingAwake_.push_back(c.id());
    // Inside a DeferScope or a scene build the component stays queued, so its fields can be set
    // before Awake runs.
    if (deferDepth_ == 0 && !buildTarget_) FlushAwake();
}

void Engine::FlushAwake() {
    if (deferDepth_ > 0) return;
    // Awake may add components; they join the end of the list and run in this pass.
    std::vector<ObjectId> keep;
    for (size_t i = 0; i < pendingAwake_.size(); ++i) {
        auto* c = static_cast<Component*>(Resolve(pendingAwake_[i]));
        // An inactive object's components were dropped from this queue earlier, and
        // ActivateHierarchy picks them up. Those that are already awake or destroyed have nothing
        // left to do here.
        if (!c || c->awoken_ || c->destroyed_) continue;
        Scene* s = c->owner_->scene_;
        // Components of a scene still being built stay queued. ActivateLoadedScene marks the scene
        // as loaded and then flushes again.
        if (!s || !s->loaded_) {
            keep.push_back(pendingAwake_[i]);
            continue;
        }
        if (c->owner_->activeInHierarchy()) AwakeAndEnable(*c);
        // Inactive: Awake waits for the object's activation.
    }
    pendingAwake_ = std::move(keep);
}

void Engine::AwakeAndEnable(Component& c) {
    if (!c.awoken_) {
        // Set before the call, because Awake may add a component and so start a nested flush that
        // meets this component again.
        c.awoken_ = true;
        c.Awake();
    }
    // Awake may have deactivated its own object. OnEnable and Start then wait for a later
    // activation.
    if (c.destroyed_ || !c.owner_->activeInHierarchy()) return;
    if (c.enabled_ && !c.enableCalled_) {
        c.enableCalled_ = true;
        c.OnEnable();
    }
    // startQueued_ keeps a component that is disabled and enabled again before its Start from
    // being queued twice.
    if (c.enabled_ && !c.started_ && !c.startQueued_) {
        c.startQueued_ = true;
        pendingStart_.push_back(c.id());
    }
}

// Ids, not pointers: the hooks called on them may change the tree. Pre-order,
// children in order; with activeOnly, inactive branches are left out.
std::vector<ObjectId> Engine::ComponentIdsOf(GameObject& root, bool activeOnly) {
    // The walk uses a stack and pushes children in reverse: for children A and B it pushes B, then
    // A, so A and its whole branch come out before B.
    std::vector<ObjectId> comps;
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        if (activeOnly && !g->activeSelf_) continue;
        for (auto& c : g->components_) comps.push_back(c->id());
        for (auto it = g->children_.rbegin(); it != g->children_.rend(); ++it)
            stack.push_back(it->get());
    }
    return comps;
}

void Engine::ActivateHierarchy(GameObject& root) {
    // The ids are collected first, then each component is checked again, since an earlier Awake or
    // OnEnable may have destroyed it or deactivated its branch.
    std::vector<ObjectId> comps = ComponentIdsOf(root, true);
    for (ObjectId id : comps) {
        auto* c = static_cast<Component*>(Resolve(id));
        if (!c || c->destroyed_ || !c->owner_->activeInHierarchy()) continue;
        if (deferDepth_ > 0) {
            pendingAwake_.push_back(id);
            continue;
        }
        AwakeAndEnable(*c);
    }
}

void Engine::DeactivateHierarchy(GameObject& root) {
    // Inactive branches are included; enableCalled_ decides who gets OnDisable, so a component
    // that was never enabled gets none. Routines are stopped even on disabled components.
    for (ObjectId id : ComponentIdsOf(root, false)) {
        auto* c = static_cast<Component*>(Resolve(id));
        if (!c) continue;
        StopAllRoutines(*c);  // routines end when their object is deactivated
        if (c->enableCalled_) {
            c->enableCalled_ = false;
            c->OnDisable();
        }
    }
}

void Engine::Destroy(GameObject* object) {
    // The mark keeps an object from being queued twice. Until the queue is processed the object
    // still resolves and its hooks still run.
    if (!object || object->destroyMarked_) return;
    object->destroyMarked_ = true;
    destroyQueue_.push_back(object->id());
}

void Engine::Destroy(Component* component) {
    if (!component || component->destroyMarked_) return;
    component->destroyMarked_ = true;
    destroyQueue_.push_back(component->id());
}

void Engine::DestroyImmediate(GameObject* object) {
    // Runs the hooks and frees the object before returning, so pointers to it or its children are
    // invalid afterwards.
    if (object) DestroyNow(*object);
}

void Engine::KeepAcrossLoads(GameObject* object) {
    if (!object) return;
    GameObject* root = object->root();
    if (root != object) Log::Warning("KeepAcrossLoads only works for root objects; moving %s's root",
                                     object->name.c_str());
    Scene* from = root->scene_;
    if (from == persistentScene_.get()) return;
    auto& roots = from->roots_;
    for (auto it = roots.begin(); it != roots.end(); ++it) {
        if (it->get() != root) continue;
        // Ownership is taken out before the erase, which would otherwise delete the object along
        // with its list entry.
        std::unique_ptr<GameObject> owned = std::move(*it);
        roots.erase(it);
        std::vector<GameObject*> stack{owned.get()};
        while (!stack.empty()) {
            GameObject* g = stack.back();
            stack.pop_back();
            // The scene pointer is stored per object, so the whole tree has to be updated;
            // ComponentRuns and FlushAwake read it.
            g->scene_ = persistentScene_.get();
            for (auto& c : g->children_) stack.push_back(c.get());
        }
        persistentScene_->roots_.push_back(std::move(owned));
        return;
    }
}

void Engine::ProcessDestroyQueue() {
    // Destroy hooks may queue more; keep going until the queue is empty.
    while (!destroyQueue_.empty()) {
        std::vector<ObjectId> queue;
        // Swapping lets hooks add to a fresh queue while this batch is walked. If a parent and its
        // child are both queued, the child's id may no longer resolve when its turn comes, and it
        // is skipped.
        queue.swap(destroyQueue_);
        for (ObjectId id : queue) {
            Object* o = Resolve(id);
            if (!o) continue;
            if (auto* go = dynamic_cast<GameObject*>(o))
                DestroyNow(*go);
            else if (auto* c = dynamic_cast<Component*>(o))
                DestroyComponentNow(*c);
        }
    }
}

void Engine::CallOnDestroyTree(GameObject& go) {
    bool active = go.activeInHierarchy();
    // Works in two passes, so OnDisable has run across the tree before the first OnDestroy. A
    // component can therefore still reach its siblings and children while being disabled.
    std::vector<ObjectId> comps = ComponentIdsOf(go, false);
    for (ObjectId id : comps) {
        auto* c = static_cast<Component*>(Resolve(id));
        if (!c || c->destroyed_) continue;
        if (active && c->enableCalled_) {
            c->enableCalled_ = false;
            c->OnDisable();
        }
    }
    for (ObjectId id : comps) {
        auto* c = static_cast<Component*>(Resolve(id));
        if (!c || c->destroyed_) continue;
        // Set before OnDestroy, so a nested destruction of the same tree does not call the hook
        // again.
        c->destroyed_ = true;
        StopAllRoutines(*c);
        CancelInvoke(*c, nullptr);
        // A component that never had Awake gets no OnDestroy either.
        if (c->awoken_) c->OnDestroy();
    }
}

void Engine::ReleaseTree(GameObject& go) {
    // Unregisters the whole tree before any of its memory is freed, so handles to it already
    // resolve to null when the destructors run.
    for (auto& child : go.children_) ReleaseTree(*child);
    for (auto& c : go.components_) Unregister(*c);
    Unregister(go);
}

void Engine::DestroyNow(GameObject& go) {
    if (Resolve(go.id()) != &go) return;
    CallOnDestroyTree(go);
    // OnDestroy may have destroyed this object already (through DestroyImmediate).
    if (Resolve(go.id()) != &go) return;
    ReleaseTree(go);
    auto& owner = go.parent_ ? go.parent_->children_ : go.scene_->roots_;
    for (auto it = owner.begin(); it != owner.end(); ++it) {
        if (it->get() == &go) {
            // The object leaves its owner's list before it is deleted, so its destructor does not
            // run in the middle of the erase.
            std::unique_ptr<GameObject> dying = std::move(*it);
            owner.erase(it);
            dying.reset();
            break;
        }
    }
}

void Engine::DestroyComponentNow(Component& c) {
    if (c.destroyed_) return;
    // Follows the same order as for a tree: OnDisable, end of routines and delayed calls,
    // OnDestroy, release of the slot, and last the deletion.
    if (c.enableCalled_) {
        c.enableCalled_ = false;
        c.OnDisable();
    }
    c.destroyed_ = true;
    StopAllRoutines(c);
    CancelInvoke(c, nullptr);
    if (c.awoken_) c.OnDestroy();
    GameObject* owner = c.owner_;
    Unregister(c);
    auto& list = owner->components_;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == &c) {
            std::unique_ptr<Component> dying = std::move(*it);
            list.erase(it);
            break;
        }
    }
}

// ---------------------------------------------------------------- templates

void Engine::RegisterTemplate(const std::string& name, std::function<void(GameObject&)> factory) {
    // Registering a name again replaces its factory.
    templates_[name] = std::move(factory);
}

bool Engine::HasTemplate(const std::string& name) const { return templates_.count(name) > 0; }

GameObject* Engine::Instantiate(const std::string& templateName, Vec3 position, Quat rotation,
                                GameObject* parent) {
    auto it = templates_.find(templateName);
    if (it == templates_.end()) {
        Log::Error("No template named \"%s\"", templateName.c_str());
        return nullptr;
    }
    GameObject* go;
    {
        // The scope holds back Awake until the factory has run and the pose is set; it closes
        // before the return, so the caller normally gets an object that is already awake. In
        // nested calls the depth goes 1, 2, 1, 0, and only the last step flushes.
        DeferScope defer(*this);
        go = CreateObject(templateName + "(Clone)", parent);
        it->second(*go);
        // Set after the factory, so these values replace any position or rotation the factory
        // chose.
        go->transform.SetPosition(position);
        go->transform.SetRotation(rotation);
    }
    return go;
}

// ---------------------------------------------------------------- finding

void Engine::ForEachIn(const Scene& s, const std::function<void(GameObject&)>& visit) const {
    // The stack holds raw pointers, so visit must not free objects. Destroy is fine here, because
    // it only queues.
    std::vector<GameObject*> stack;
    for (auto it = s.roots_.rbegin(); it != s.roots_.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        // An object that is marked but not yet released still resolves, so searches find it until
        // the end of the frame.
        if (g->destroyMarked_ && Resolve(g->id()) != g) continue;
        visit(*g);
        for (auto it = g->children_.rbegin(); it != g->children_.rend(); ++it)
            stack.push_back(it->get());
    }
}

void Engine::ForEachObject(const std::function<void(GameObject&)>& visit) const {
    ForEachIn(*activeScene_, visit);
    ForEachIn(*persistentScene_, visit);
}

GameObject* Engine::FindWithTag(const std::string& tag) const {
    GameObject* found = nullptr;
    ForEachObject([&](GameObject& g) {
        // The walk cannot stop early, so the first match is kept and later ones are ignored. The
        // active scene is searched before the persistent one.
        if (!found && g.tag == tag && g.activeInHierarchy()) found = &g;
    });
    return found;
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(const std::string& tag) const {
    std::vector<GameObject*> out;
    ForEachObject([&](GameObject& g) {
        if (g.tag == tag && g.activeInHierarchy()) out.push_back(&g);
    });
    return out;
}

GameObject* Engine::Find(const std::string& name) const {
    GameObject* found = nullptr;
    bool isPath = name.find('/') != std::string::npos;
    // A leading slash is cut off, so "/a/b" and "a/b" search for the same path. A name without a
    // slash matches at any depth.
    std::string path = !name.empty() && name[0] == '/' ? name.substr(1) : name;
    ForEachObject([&](GameObject& g) {
        if (found || !g.activeInHierarchy()) return;
        if (isPath ? g.Path() == path : g.name == name) found = &g;
    });
    return found;
}

// ---------------------------------------------------------------- scenes

int Engine::AddScene(const std::string& name, SceneBuilder builder) {
    buildList_.push_back({name, std::move(builder)});
    return static_cast<int>(buildList_.size()) - 1;
}

int Engine::BuildIndexOf(const std::string& name) const {
    // If two scenes share a name, the one added first is found.
    for (size_t i = 0; i < buildList_.size(); ++i)
        if (buildList_[i].name == name) return static_cast<int>(i);
    return -1;
}

const std::string& Engine::SceneNameAt(int buildIndex) const {
    // A static empty string gives the returned reference something lasting to point to when the
    // index is out of range.
    static const std::string none;
    if (buildIndex < 0 || buildIndex >= SceneCount()) return none;
    return buildList_[buildIndex].name;
}

bool Engine::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= SceneCount()) {
        Log::Error("Scene with build index %d is not in the build list", buildIndex);
        return false;
    }
    PendingLoad load;
    load.buildIndex = buildIndex;
    // During a frame the old scene must survive until the hooks are done, so the load is queued
    // without an operation, which marks it as synchronous. Outside a frame, including in
    // endOfFrame hooks, the new scene is active on return.
    if (inFrame_) {
        loads_.push_back(std::move(load));
    } else {
        RunBuilder(load);
        for (auto& stage : load.build->stages_) {
            buildTarget_ = load.scene.get();
            stage();
            buildTarget_ = nullptr;
        }
        ActivateLoadedScene(load);
    }
    return true;
}

bool Engine::LoadScene(const std::string& name) {
    int index = BuildIndexOf(name);
    if (index < 0) {
        Log::Error("Scene '%s' couldn't be loaded because it is not in the build list", name.c_str());
        return false;
    }
    return LoadScene(index);
}

std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(const std::string& name) {
    int index = BuildIndexOf(name);
    if (index < 0) {
        Log::Error("Scene '%s' couldn't be loaded because it is not in the build list", name.c_str());
        return nullptr;
    }
    PendingLoad load;
    load.buildIndex = index;
    load.op = std::make_shared<AsyncOperation>();
    auto op = load.op;
    // Queued even outside a frame; building starts in ProcessLoads. The caller shares the
    // operation and can poll its progress.
    loads_.push_back(std::move(load));
    return op;
}

void Engine::RunBuilder(PendingLoad& load) {
    const BuildEntry& entry = buildList_[load.buildIndex];
    load.scene = NewScene(entry.name, load.buildIndex);
    load.build = std::make_unique<SceneBuild>(*load.scene);
    // The previous target is restored afterwards, so a load started while another scene is being
    // built does not redirect the rest of that build.
    Scene* previous = buildTarget_;
    buildTarget_ = load.scene.get();
    entry.builder(*load.build);
    buildTarget_ = previous;
    load.builderRan = true;
}

void Engine::UnloadScene(Scene& scene) {
    // Roots are destroyed in creation order; hooks may add objects, so loop.
    while (!scene.roots_.empty()) {
        GameObject* first = scene.roots_.front().get();
        DestroyNow(*first);
        // Normally DestroyNow has already removed the root. If it is still in front, it is dropped
        // here so the loop always advances.
        if (!scene.roots_.empty() && scene.roots_.front().get() == first) scene.roots_.erase(scene.roots_.begin());
    }
}

void Engine::ActivateLoadedScene(PendingLoad& load) {
    previousSceneName_ = activeScene_->name;
    // The old scene is fully destroyed, including what its hooks queued, before the new one wakes.
    // The two scenes' components therefore never run side by side.
    UnloadScene(*activeScene_);
    ProcessDestroyQueue();
    activeScene_ = std::move(load.scene);
    // Must come before FlushAwake, which would otherwise keep the new scene's components waiting.
    activeScene_->loaded_ = true;
    FlushAwake();
    if (load.op) {
        load.op->progress = 1.0f;
        load.op->isDone = true;
    }
}

void Engine::ProcessLoads() {
    // One piece of work per frame for the first load in line; synchronous loads finish at once.
    while (!loads_.empty()) {
        // The reference stays valid if a stage or Awake requests another load, because appending
        // to a deque does not move its elements.
        PendingLoad& load = loads_.front();
        // Synchronous loads at the front finish one after another in this call. One queued behind
        // an asynchronous load waits until that has finished.
        if (!load.op) {
            if (!load.builderRan) RunBuilder(load);
            for (size_t i = load.stagesDone; i < load.build->stages_.size(); ++i) {
                buildTarget_ = load.scene.get();
                load.build->stages_[i]();
                buildTarget_ = nullptr;
            }
            ActivateLoadedScene(load);
            loads_.pop_front();
            continue;
        }
        if (!load.builderRan) {
            RunBuilder(load);
        } else if (load.stagesDone < load.build->stages_.size()) {
            buildTarget_ = load.scene.get();
            load.build->stages_[load.stagesDone++]();
            buildTarget_ = nullptr;
        }
        // The share of the work done (the builder and each stage count one, the switch one more),
        // so it reaches 1 only when the scene is switched in.
        size_t total = load.build->stages_.size() + 1;
        size_t done = load.stagesDone + 1;
        // With three stages the total is 4, so the values are 1/5, 2/5, 3/5 and 4/5 over four
        // frames. In the fourth the scene is also switched in, which sets progress to 1.
        load.op->progress = static_cast<float>(done) / static_cast<float>(total + 1);
        if (load.stagesDone == load.build->stages_.size()) {
            ActivateLoadedScene(load);
            loads_.pop_front();
        }
        return;
    }
}

// ---------------------------------------------------------------- routines

RoutineId Engine::StartRoutine(Component& owner, Routine routine) {
    // Release hands the coroutine frame to this function, so it must be destroyed on refusal or
    // stored in routines_. The result 0 means that nothing was started; real ids begin at 1.
    auto handle = routine.Release();
    if (!handle) return 0;
    if (owner.destroyed_ || !owner.owner_->activeInHierarchy()) {
        Log::Error("Coroutine couldn't be started because the the game object '%s' is inactive!",
                   owner.name().c_str());
        handle.destroy();
        return 0;
    }
    RoutineEntry entry{nextRoutineId_++, owner.id(), handle};
    routines_.push_back(entry);
    // Runs at once up to its first wait.
    ResumeRoutine(routines_.back());
    return entry.id;
}

void Engine::ResumeRoutine(RoutineEntry& entryRef) {
    // Copied before resuming: the routine may start others, and the growing vector would leave
    // entryRef dangling.
    RoutineId id = entryRef.id;
    Routine::HandleType handle = entryRef.handle;
    // While this is set, RunRoutines neither resumes the routine again nor frees its frame.
    entryRef.running = true;
    handle.resume();
    // The vector may have grown during resume; find the entry again.
    for (auto& e : routines_) {
        if (e.id != id) continue;
        e.running = false;
        if (handle.done()) e.stopped = true;
        return;
    }
}

void Engine::StopRoutine(Component& owner, RoutineId id) {
    // Only marks the entry. A routine may stop itself while it is running, so its frame is freed
    // later, in the sweep of RunRoutines.
    for (auto& e : routines_)
        if (e.id == id && e.owner == owner.id()) e.stopped = true;
}

void Engine::StopAllRoutines(const Component& owner) {
    for (auto& e : routines_)
        if (e.owner == owner.id()) e.stopped = true;
}

int Engine::RunningRoutineCount() const {
    int n = 0;
    for (auto& e : routines_)
        if (!e.stopped) ++n;
    return n;
}

void Engine::RunRoutines() {
    // Routines started during this pass have already run to their first wait and are not visited
    // until the next frame.
    size_t count = routines_.size();
    for (size_t i = 0; i < count && i < routines_.size(); ++i) {
        RoutineEntry& e = routines_[i];
        if (e.stopped || e.running) continue;
        if (!Resolve(e.owner)) {
            e.stopped = true;
            continue;
        }
        auto& p = e.handle.promise();
        // A routine that suspended in this frame waits at least until the next: one started from
        // Update in frame 10 resumes in frame 11 at the earliest, even if its wait is already
        // over.
        if (p.suspendedFrame >= frameCount_) continue;
        bool due = false;
        switch (p.wait) {
            case RoutineWait::None: due = true; break;
            case RoutineWait::Seconds: due = time_ >= p.until; break;
            case RoutineWait::RealSeconds: due = unscaledTime_ >= p.until; break;
            // An empty predicate counts as fulfilled.
            case RoutineWait::Until: due = !p.predicate || p.predicate(); break;
        }
        if (due) ResumeRoutine(routines_[i]);
    }
    // Drop finished and stopped routines that are not on the stack.
    for (auto it = routines_.begin(); it != routines_.end();) {
        if (it->stopped && !it->running) {
            it->handle.destroy();
            it = routines_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------- delayed calls

void Engine::Invoke(Component& owner, const std::string& name, float delay, float repeat,
                    std::function<void()> call) {
    // Uses scaled time, so a time scale of 0 holds delayed calls back. A repeat of 0 or less means
    // the call runs once.
    delayed_.push_back({owner.id(), name, time_ + std::max(0.0f, delay), repeat, std::move(call)});
}

void Engine::CancelInvoke(const Component& owner, const std::string* name) {
    // A null name cancels all of the owner's calls. Entries are only marked, because this may run
    // from inside a delayed call while the list is being walked.
    for (auto& d : delayed_)
        if (d.owner == owner.id() && (!name || d.name == *name)) d.cancelled = true;
}

bool Engine::IsInvoking(const Component& owner, const std::string& name) const {
    for (auto& d : delayed_)
        if (!d.cancelled && d.owner == owner.id() && d.name == name) return true;
    return false;
}

void Engine::RunDelayedCalls() {
    size_t count = delayed_.size();
    for (size_t i = 0; i < count && i < delayed_.size(); ++i) {
        if (delayed_[i].cancelled || time_ < delayed_[i].due) continue;
        if (!Resolve(delayed_[i].owner)) {
            delayed_[i].cancelled = true;
            continue;
        }
        // The entry is rescheduled or marked before the call runs, so a CancelInvoke inside the
        // call still takes effect. The next due time builds on the last one, not on the current
        // time: a call due at 1.0 with repeat 0.5 that runs at 1.02 is next due at 1.5. A late
        // call runs once per frame until it has caught up.
        auto call = delayed_[i].call;  // the call may add delayed calls
        if (delayed_[i].repeat > 0)
            delayed_[i].due += delayed_[i].repeat;
        else
            delayed_[i].cancelled = true;
        call();
    }
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(),
                                  [](const DelayedCall& d) { return d.cancelled; }),
                   delayed_.end());
}

// ---------------------------------------------------------------- frame

bool Engine::ComponentRuns(const Component& c) const {
    // Requiring started_ guarantees that no per-frame hook runs before Start.
    return c.started_ && !c.destroyed_ && c.enabled_ && c.owner_->activeInHierarchy() &&
           c.owner_->scene_ && c.owner_->scene_->loaded_;
}

void Engine::RunPendingStarts() {
    std::vector<ObjectId> pending;
    // Components queued by a Start hook go into the emptied list and wait for the next call.
    // startQueued_ stays set on those put back below, so they are not added twice.
    pending.swap(pendingStart_);
    for (ObjectId id : pending) {
        auto* c = static_cast<Component*>(Resolve(id));
        if (!c || c->destroyed_ || c->started_) continue;
        if (c->enabled_ && c->owner_->activeInHierarchy() && c->owner_->scene_->loaded_) {
            c->started_ = true;
            c->startQueued_ = false;
            c->Start();
        } else {
            pendingStart_.push_back(id);  // waits until enabled and active
        }
    }
}

void Engine::CallHookList(std::vector<ObjectId>& list, void (Component::*hook)()) {
    // Walks by index because a hook may add components and make the vector reallocate. The list
    // does not shrink meanwhile, since CompactLists runs at the end of the frame.
    size_t count = list.size();  // components added during the walk wait for the next frame
    for (size_t i = 0; i < count; ++i) {
        auto* c = static_cast<Component*>(Resolve(list[i]));
        if (c && ComponentRuns(*c)) (c->*hook)();
    }
}

void Engine::CompactLists() {
    if (!listsDirty_) return;
    // An id whose slot has been reused also counts as dead, because its generation no longer
    // matches.
    auto dead = [this](ObjectId id) { return Resolve(id) == nullptr; };
    for (auto* list : {&updateList_, &lateUpdateList_, &fixedList_, &pendingStart_})
        list->erase(std::remove_if(list->begin(), list->end(), dead), list->end());
    listsDirty_ = false;
}

void Engine::Frame(float unscaledDt) {
    Engine* previous = g_current;
    g_current = this;
    inFrame_ = true;
    unscaledDeltaTime_ = std::max(0.0f, unscaledDt);
    deltaTime_ = unscaledDeltaTime_ * timeScale;
    unscaledTime_ += unscaledDeltaTime_;
    time_ += deltaTime_;
    ++frameCount_;

    // 1. input
    if (pollInput) pollInput();

    // 2. fixed steps
    fixedAccumulator_ += std::min(deltaTime_, maximumDeltaTime);
    // Starts run before the fixed steps and again before Update, so components queued by
    // FixedUpdate or a physics system can still get their first Update this frame.
    RunPendingStarts();
    // Makes deltaTime() return the fixed step for code called inside the loop.
    inFixedStep_ = true;
    while (fixedDeltaTime > 0 && fixedAccumulator_ >= fixedDeltaTime) {
        // The remainder carries over: a frame of 0.05 s with a step of 0.02 s runs two steps and
        // leaves about 0.01 s. With the default cap of 1/3 s, a frame of 1 s adds at most 16 full
        // steps to any earlier remainder, although time() still advances by the full second.
        fixedAccumulator_ -= fixedDeltaTime;
        CallHookList(fixedList_, &Component::FixedUpdate);
        for (auto& system : fixedStepSystems) system(fixedDeltaTime);
        for (auto& system : afterFixedStepSystems) system();
    }
    inFixedStep_ = false;

    // 3. Update, routines, delayed calls
    RunPendingStarts();
    CallHookList(updateList_, &Component::Update);
    RunRoutines();
    RunDelayedCalls();

    // 4. LateUpdate
    CallHookList(lateUpdateList_, &Component::LateUpdate);

    // 5. render
    if (render) render();

    // 6. destruction, then scene loads
    ProcessDestroyQueue();
    ProcessLoads();
    // Clears what Awake hooks or build stages marked during the loads, so it does not last into
    // the next frame.
    ProcessDestroyQueue();
    CompactLists();
    // Reset before the hooks below, so a synchronous load requested there happens at once.
    inFrame_ = false;
    for (auto& hook : endOfFrame) hook();
    // Gives the role of current engine back to the one that held it before this frame, if there
    // was one.
    g_current = previous ? previous : this;
}

void Engine::RunFrames(int n, float dt) {
    for (int i = 0; i < n; ++i) Frame(dt);
}

bool Engine::RunUntil(const std::function<bool()>& done, int maxFrames, float dt) {
    for (int i = 0; i < maxFrames; ++i) {
        Frame(dt);
        if (done()) return true;
    }
    // Covers maxFrames of 0 or less, where no frame runs; otherwise the condition is evaluated
    // once more after the last frame.
    return done();
}

}  // namespace sandsmash
