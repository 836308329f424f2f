/*
 * Checks what happens when a second component of a one-instance class turns up, when the
 * registered one is destroyed and when scenes change. Classes with the default lifetime log the
 * second and leave it alive, while the persistent one survives a scene load and its later copy
 * goes away with its object. Registration is reached through static calls on each class, and the
 * tests run a frame after Destroy before they look at it again.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "gamekit/SingleInstance.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

class SceneManager : public kit::SingleInstance<SceneManager> {
public:
    int updates = 0;
    void Update() override { ++updates; }
};

class OtherSceneManager : public kit::SingleInstance<OtherSceneManager> {};

// Awake is overridden here, so it must call Register itself. A refused copy returns before any
// set-up, which woke stands for.
class Service : public kit::SingleInstance<Service, kit::Lifetime::Persistent> {
public:
    bool woke = false;
    void Awake() override {
        if (!Register()) return;
        woke = true;
    }
};

const char* kSecondInstance = "[Singleton] Trying to instantiate a second instance of a singleton class";

using SingleInstanceTest = testing::EngineTest;

TEST_F(SingleInstanceTest, ASceneManagersSecondIsReportedOnceStaysAliveAndIsNeverTheInstance) {
    auto* first = GameObject::Create("first")->AddComponent<SceneManager>();
    auto* second = GameObject::Create("second")->AddComponent<SceneManager>();
    EXPECT_EQ(SceneManager::Instance(), first);
    EXPECT_EQ(log->Count(kSecondInstance), 1);
    Frames(2);
    // Losing the registration does not stop the component: 2 frames still give it 2 updates.
    EXPECT_EQ(second->updates, 2);
    // Each class has its own registration.
    auto* other = GameObject::Create("other")->AddComponent<OtherSceneManager>();
    EXPECT_EQ(OtherSceneManager::Instance(), other);
    EXPECT_EQ(log->Count(kSecondInstance), 1);
    Destroy(first->gameObject());
    Frames(1);
    EXPECT_FALSE(SceneManager::IsInitialized()) << "the unregistered second does not take over";
}

TEST_F(SingleInstanceTest, DestroyingASceneManagersSecondChangesNothingAndALaterOneRegistersOnceTheFirstIsGone) {
    auto* first = GameObject::Create("first")->AddComponent<SceneManager>();
    auto* second = GameObject::Create("second")->AddComponent<SceneManager>();
    // The second never held the registration, so its end must not clear the first's.
    Destroy(second->gameObject());
    Frames(1);
    EXPECT_EQ(SceneManager::Instance(), first);
    Destroy(first->gameObject());
    Frames(1);
    EXPECT_FALSE(SceneManager::IsInitialized());
    auto* third = GameObject::Create("third")->AddComponent<SceneManager>();
    EXPECT_EQ(SceneManager::Instance(), third);
}

TEST_F(SingleInstanceTest, ANewScenesManagerRegistersOnceTheOldSceneIsGone) {
    engine->AddScene("L1", [](SceneBuild&) { GameObject::Create("gm")->AddComponent<SceneManager>(); });
    engine->AddScene("L2", [](SceneBuild&) { GameObject::Create("gm2")->AddComponent<SceneManager>(); });
    engine->LoadScene("L1");
    // No frame runs between the loads, so the old manager must have let go before gm2 is added, or
    // gm2 would be refused and logged.
    engine->LoadScene("L2");
    ASSERT_TRUE(SceneManager::IsInitialized());
    EXPECT_EQ(SceneManager::Instance()->gameObject()->name, "gm2");
    EXPECT_EQ(log->Count(kSecondInstance), 0);
}

TEST_F(SingleInstanceTest, AServiceOutlivesItsSceneAndALaterLoadsCopyRemovesItsObject) {
    engine->AddScene("A", [](SceneBuild&) { GameObject::Create("svc")->AddComponent<Service>(); });
    engine->LoadScene("A");
    Service* first = Service::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->woke);
    // The first object is still there when the scene builds its svc again. The frame after lets
    // the copy's removal finish before the count.
    engine->LoadScene("A");
    Frames(1);
    EXPECT_EQ(Service::Instance(), first);
    EXPECT_EQ(engine->FindObjectsOfType<Service>().size(), 1u) << "the copy went with its object";
    EXPECT_EQ(log->Count(kSecondInstance), 0) << "a service's copy is expected, not an error";
    // Outliving scenes does not protect a service from Destroy, which empties the registration as
    // for other classes.
    Destroy(first->gameObject());
    Frames(1);
    EXPECT_FALSE(Service::IsInitialized());
}

}  // namespace
}  // namespace sandsmash
