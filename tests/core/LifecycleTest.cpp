/*
 * Drives a live engine frame by frame and checks when component hooks run, how long objects and
 * handles last, when a scene replaces another, and how transforms and lookups follow the
 * hierarchy. Recorder components append each hook to one shared list, g_calls, and tests compare
 * the whole list, so a missing, extra or misplaced call fails. Tests clear the list between phases
 * to look at one phase alone. The handle test at the end builds its own engines instead of using
 * the fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

using testing::EngineTest;

// Shared by all Recorders, so calls from different objects land in one list in the order they
// really happened.
std::vector<std::string> g_calls;

// Records every hook it receives as "<label>.<Hook>".
class Recorder : public Component {
public:
    // The label may be left empty and set later, because each hook reads it only when it runs.
    explicit Recorder(std::string l = "") : label(std::move(l)) {}
    std::string label;
    void Awake() override { g_calls.push_back(label + ".Awake"); }
    void OnEnable() override { g_calls.push_back(label + ".OnEnable"); }
    void Start() override { g_calls.push_back(label + ".Start"); }
    void FixedUpdate() override { g_calls.push_back(label + ".FixedUpdate"); }
    void Update() override { g_calls.push_back(label + ".Update"); }
    void LateUpdate() override { g_calls.push_back(label + ".LateUpdate"); }
    void OnDisable() override { g_calls.push_back(label + ".OnDisable"); }
    void OnDestroy() override { g_calls.push_back(label + ".OnDestroy"); }
};

Recorder* AddRecorder(GameObject* go, const std::string& label) {
    return go->AddComponent<Recorder>(label);
}

class Lifecycle : public EngineTest {
protected:
    // The list is global and outlives a test, so calls left by an earlier one are dropped here.
    void SetUp() override {
        EngineTest::SetUp();
        g_calls.clear();
    }
};

TEST_F(Lifecycle, SceneDataFieldsAreSetBeforeAwakeAndHooksRunInFrameOrder) {
    // The builder sets A's label only after AddComponent returns. An Awake run inside AddComponent
    // would be recorded as ".Awake" instead of "a.Awake".
    engine->AddScene("Level", [](SceneBuild&) {
        auto* a = GameObject::Create("A");
        auto* r = a->AddComponent<Recorder>();
        r->label = "a";  // set after AddComponent, as scene data is
        AddRecorder(GameObject::Create("B"), "b");
    });
    engine->LoadScene("Level");
    // Each object wakes and is enabled before the next one wakes, in creation order, and no Start
    // has run yet.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
    g_calls.clear();
    engine->Frame(0.02f);  // exactly one fixed step
    // Each phase goes through both objects before the next phase begins, and Start comes ahead of
    // the first fixed step.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Start", "b.Start", "a.FixedUpdate", "b.FixedUpdate",
                                                 "a.Update", "b.Update", "a.LateUpdate",
                                                 "b.LateUpdate"}));
}

TEST_F(Lifecycle, ObjectsCreatedAndDestroyedDuringAFrame) {
    // A component that spawns another object in its first Update and destroys a victim.
    struct Spawner : Component {
        // A handle, so it reads empty once the victim is gone, where a raw pointer would dangle.
        Handle<GameObject> victim;
        bool spawned = false;
        void Update() override {
            g_calls.push_back("spawner.Update");
            // Later updates are still recorded but do nothing more, so the second frame shows the
            // child without another spawn.
            if (spawned) return;
            spawned = true;
            AddRecorder(GameObject::Create("child"), "child");
            Destroy(victim.Get());
        }
    };
    // Made before the spawner, so its Update comes first in the frame and has already run when
    // Destroy is called.
    auto* victim = GameObject::Create("victim");
    AddRecorder(victim, "victim");
    auto* spawner = GameObject::Create("spawner")->AddComponent<Spawner>();
    spawner->victim = victim;
    Handle<GameObject> victimHandle = victim;
    // Drops the victim's Awake and OnEnable, which ran as soon as the component was added outside
    // a scene build.
    g_calls.clear();

    engine->Frame(0.005f);  // short frames: no fixed step
    // The child woke at once but gets no Update in the frame it was made; the victim
    // still finished its frame and was destroyed at the end.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"victim.Start", "victim.Update", "spawner.Update",
                                                 "child.Awake", "child.OnEnable", "victim.LateUpdate",
                                                 "victim.OnDisable", "victim.OnDestroy"}));
    EXPECT_FALSE(victimHandle);
    g_calls.clear();
    engine->Frame(0.005f);
    // The child's Start waits for the next frame and runs before any Update there, even that of
    // the older spawner.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"child.Start", "spawner.Update", "child.Update",
                                                 "child.LateUpdate"}));
}

TEST_F(Lifecycle, InactiveObjectsAndDisabledComponentsGetNoHooks) {
    auto* parent = GameObject::Create("parent");
    auto* child = GameObject::Create("child", parent);
    parent->SetActive(false);
    // The child itself is switched on; its inactive parent alone holds the hooks back.
    AddRecorder(child, "c");
    EXPECT_TRUE(g_calls.empty());  // Awake waits for activation
    engine->Frame(0.01f);
    EXPECT_TRUE(g_calls.empty());

    parent->SetActive(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
    g_calls.clear();
    auto* r = child->GetComponent<Recorder>();
    // Disabled before its first Start, so that Start is still owed when the component is enabled
    // again.
    r->SetEnabled(false);
    engine->Frame(0.01f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c.OnDisable"}));
    g_calls.clear();
    r->SetEnabled(true);
    engine->Frame(0.01f);
    // Enabling again repeats OnEnable but not Awake, and the postponed Start now runs ahead of
    // Update.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c.OnEnable", "c.Start", "c.Update", "c.LateUpdate"}));
}

TEST_F(Lifecycle, HandlesReadEmptyAfterDestroyAndSlotsAreNotConfused) {
    auto* go = GameObject::Create("first");
    auto* comp = AddRecorder(go, "x");
    Handle<GameObject> goHandle = go;
    Handle<Recorder> compHandle = comp;
    engine->Destroy(go);
    // Destroy only marks the object; the removal at the end of the frame empties the handles to it
    // and to its component.
    EXPECT_TRUE(goHandle);  // still there until the end of the frame
    engine->Frame(0.01f);
    EXPECT_FALSE(goHandle);
    EXPECT_FALSE(compHandle);
    // The freed slot is reused with a new generation: the old handle stays empty.
    auto* other = GameObject::Create("second");
    EXPECT_FALSE(goHandle);
    EXPECT_EQ(Handle<GameObject>(other).Get(), other);
}

TEST_F(Lifecycle, PersistentObjectsSurviveSceneLoadsOthersAreDestroyed) {
    engine->AddScene("One", [](SceneBuild&) {
        auto* keep = GameObject::Create("keeper");
        AddRecorder(keep, "keeper");
        // Marks the object to outlive the scene that made it; "local" has no such mark and goes
        // with scene One.
        KeepAcrossLoads(keep);
        AddRecorder(GameObject::Create("local"), "local");
    });
    engine->AddScene("Two", [](SceneBuild&) { GameObject::Create("two-object"); });
    // Scenes can be loaded by index, counted from 0 in the order they were added: One is 0, Two is
    // 1.
    engine->LoadScene(0);
    Handle<GameObject> keeper = engine->Find("keeper");
    Handle<GameObject> local = engine->Find("local");
    ASSERT_TRUE(keeper && local);
    engine->LoadScene("Two");
    EXPECT_TRUE(keeper);
    EXPECT_FALSE(local);
    EXPECT_EQ(engine->activeScene().name, "Two");
    EXPECT_EQ(engine->activeScene().buildIndex, 1);
    EXPECT_NE(engine->Find("two-object"), nullptr);
}

TEST_F(Lifecycle, SynchronousLoadDuringAFrameAppliesAtItsEnd) {
    engine->AddScene("A", [](SceneBuild&) { GameObject::Create("a"); });
    engine->AddScene("B", [](SceneBuild&) { GameObject::Create("b"); });
    engine->LoadScene("A");
    struct Loader : Component {
        void Update() override {
            // Limits the request to the first frame. The name is read right after the call to show
            // that the old scene is still active.
            if (Time::frameCount() == 1) {
                Engine::Current()->LoadScene("B");
                seenAfterCall = Engine::Current()->activeScene().name;
            }
        }
        std::string seenAfterCall;
    };
    auto* loader = GameObject::Create("loader")->AddComponent<Loader>();
    // Without this the loader would be destroyed with scene A, and reading seenAfterCall below
    // would use a dead object.
    KeepAcrossLoads(loader->gameObject());
    engine->Frame(0.01f);
    EXPECT_EQ(loader->seenAfterCall, "A");
    EXPECT_EQ(engine->activeScene().name, "B");
}

TEST_F(Lifecycle, AsyncLoadReportsRisingProgressThenReplacesTheScene) {
    engine->AddScene("Start", [](SceneBuild&) { GameObject::Create("old"); });
    engine->AddScene("Big", [](SceneBuild& b) {
        // Each stage is a separate piece of work, which gives the load points between which
        // progress can rise.
        for (int i = 0; i < 4; ++i) b.Stage([i] { GameObject::Create("part" + std::to_string(i)); });
    });
    engine->LoadScene("Start");
    auto op = engine->LoadSceneAsync("Big");
    ASSERT_TRUE(op);
    std::vector<float> progress;
    // Progress is sampled before each frame, so the first value is 0 and the last is still below
    // 1. The limit of 20 keeps a stuck load from looping forever.
    for (int i = 0; i < 20 && !op->isDone; ++i) {
        EXPECT_EQ(engine->activeScene().name, "Start");
        progress.push_back(op->progress);
        engine->Frame(0.01f);
    }
    ASSERT_TRUE(op->isDone);
    EXPECT_FLOAT_EQ(op->progress, 1.0f);
    EXPECT_GE(progress.size(), 4u);
    EXPECT_FLOAT_EQ(progress.front(), 0.0f);
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]);
    EXPECT_LT(progress.back(), 1.0f);
    EXPECT_EQ(engine->activeScene().name, "Big");
    EXPECT_EQ(engine->Find("old"), nullptr);
    EXPECT_NE(engine->Find("part3"), nullptr);

    // An unknown name gives a null operation and a log line, so callers must check the result
    // before polling it.
    EXPECT_EQ(engine->LoadSceneAsync("Missing"), nullptr);
    EXPECT_TRUE(log->Contains("Scene 'Missing' couldn't be loaded because it is not in the build list"));
}

// A component that asks for the next scene as it wakes, while its own scene is
// being activated: the first load still reports done and the second one follows.
TEST_F(Lifecycle, ALoadAskedForWhileAnAsyncSceneWakesFinishesBoth) {
    struct Opener : Component {
        std::shared_ptr<AsyncOperation> next;
        void Awake() override {
            // Enough loads that the queue's storage would move if it could.
            for (int i = 0; i < 8; ++i) next = Engine::Current()->LoadSceneAsync("Second");
        }
    };
    engine->AddScene("First", [](SceneBuild& b) {
        b.Stage([] { GameObject::Create("opener")->AddComponent<Opener>(); });
    });
    engine->AddScene("Second", [](SceneBuild&) { GameObject::Create("second"); });
    auto first = engine->LoadSceneAsync("First");
    ASSERT_TRUE(first);
    for (int i = 0; i < 10 && !first->isDone; ++i) engine->Frame(0.01f);
    ASSERT_TRUE(first->isDone);
    EXPECT_FLOAT_EQ(first->progress, 1.0f);
    auto openers = engine->FindObjectsOfType<Opener>();
    // Finding the opener shows that First really became active and has not yet been replaced by
    // Second.
    ASSERT_EQ(openers.size(), 1u);
    auto* opener = openers[0];
    ASSERT_NE(opener, nullptr);
    // Copies the shared pointer out, because the opener is destroyed when Second replaces its
    // scene.
    auto next = opener->next;
    for (int i = 0; i < 60 && !next->isDone; ++i) engine->Frame(0.01f);
    EXPECT_TRUE(next->isDone);
    EXPECT_EQ(engine->activeScene().name, "Second");
}

TEST_F(Lifecycle, ObjectsInAStagingSceneWaitForActivationToAwake) {
    engine->AddScene("Next", [](SceneBuild& b) {
        // The object exists after this stage, while the empty second stage keeps the load
        // unfinished, so the test can see it built but not awake.
        b.Stage([] { AddRecorder(GameObject::Create("n"), "n"); });
        b.Stage([] {});
    });
    auto op = engine->LoadSceneAsync("Next");
    engine->Frame(0.01f);
    engine->Frame(0.01f);
    EXPECT_TRUE(g_calls.empty());
    while (!op->isDone) engine->Frame(0.01f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"n.Awake", "n.OnEnable"}));
}

TEST_F(Lifecycle, TemplatesMakeNamedClonesWithFieldsSetBeforeAwake) {
    // The function fills in a new object at each Instantiate, before that object wakes.
    engine->RegisterTemplate("Ball", [](GameObject& go) {
        go.tag = "Ball";
        AddRecorder(&go, "ball");
    });
    GameObject* a = engine->Instantiate("Ball", {1, 2, 0});
    GameObject* b = engine->Instantiate("Ball");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "Ball(Clone)");
    EXPECT_EQ(a->transform.position(), Vec3(1, 2, 0));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"ball.Awake", "ball.OnEnable", "ball.Awake",
                                                 "ball.OnEnable"}));
    EXPECT_EQ(engine->FindGameObjectsWithTag("Ball").size(), 2u);
    EXPECT_EQ(engine->FindWithTag("Ball"), a);
    EXPECT_EQ(engine->FindObjectsOfType<Recorder>().size(), 2u);
    // A type search skips components on inactive objects, so only the Recorder of the first clone
    // is left.
    b->SetActive(false);
    EXPECT_EQ(engine->FindObjectsOfType<Recorder>().size(), 1u);
    EXPECT_EQ(engine->Instantiate("Nope"), nullptr);
}

TEST_F(Lifecycle, TransformsComposeThroughParents) {
    auto* parent = GameObject::Create("p");
    parent->transform.localPosition = {10, 0, 0};
    parent->transform.localScale = {2, 2, 2};
    // Scale applies first, then rotation, then the offset: (1, 0, 0) becomes (2, 0, 0), turns a
    // quarter to (0, 2, 0) and lands at (10, 2, 0).
    parent->transform.localRotation = Quat::AngleAxis(90, Vec3::Forward());
    auto* child = GameObject::Create("c", parent);
    child->transform.localPosition = {1, 0, 0};
    Vec3 p = child->transform.position();
    EXPECT_NEAR(p.x, 10, 1e-4);
    EXPECT_NEAR(p.y, 2, 1e-4);
    // Takes a world position and works back through the parent: the offset (-10, 0, 0) turns back
    // to (0, 10, 0) and halves to a local (0, 5, 0).
    child->transform.SetPosition({0, 0, 0});
    Vec3 back = child->transform.position();
    EXPECT_NEAR(back.x, 0, 1e-4);
    EXPECT_NEAR(back.y, 0, 1e-4);
    // Re-parenting keeps the world position.
    child->SetParent(nullptr);
    EXPECT_NEAR(child->transform.position().x, 0, 1e-4);
    EXPECT_EQ(engine->Find("c"), child);
    EXPECT_EQ(child->Path(), "c");
}

TEST_F(Lifecycle, FindChildAndPathsFollowTheHierarchy) {
    auto* root = GameObject::Create("Canvas");
    auto* panel = GameObject::Create("Panel", root);
    auto* label = GameObject::Create("Label", panel);
    // The path is relative to the object searched and leaves out its own name, while a leading
    // slash in engine->Find starts at the top of the hierarchy.
    EXPECT_EQ(root->FindChild("Panel/Label"), label);
    EXPECT_EQ(label->Path(), "Canvas/Panel/Label");
    EXPECT_EQ(engine->Find("/Canvas/Panel/Label"), label);
    panel->SetActive(false);
    EXPECT_EQ(engine->Find("Label"), nullptr);  // finding sees active objects only
    // FindChild still reaches the label under the inactive panel, unlike the search through the
    // engine.
    EXPECT_EQ(root->FindChild("Panel/Label"), label);
}

}  // namespace
}  // namespace sandsmash

namespace sandsmash {
namespace {
// The name comes without its namespaces, although Recorder sits inside two.
TEST_F(Lifecycle, ComponentsReportTheirTypeName) {
    auto* go = GameObject::Create("named");
    auto* r = go->AddComponent<Recorder>();
    EXPECT_STREQ(r->TypeName(), "Recorder");
}
}  // namespace
}  // namespace sandsmash

namespace sandsmash {
namespace {
// Uses no fixture, because the first engine must be gone before the second is made.
TEST(Handles, AHandleFromAnEarlierEngineNeverResolvesInALaterOne) {
    Handle<GameObject> kept;
    {
        Engine first;
        kept = GameObject::Create("old");
    }
    Engine second;
    GameObject* fresh = GameObject::Create("new");  // takes the same slot index
    // Equal indices make the next check meaningful: the index alone could not tell the old object
    // from the new one.
    EXPECT_EQ(Handle<GameObject>(fresh).id().index, kept.id().index);
    EXPECT_EQ(kept.Get(), nullptr);
}
}  // namespace
}  // namespace sandsmash
