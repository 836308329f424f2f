/*
 * Checks how `kit::SingleInstance` registers components: the first one created becomes the
 * instance, a second is reported in the log but still updates, and the place is free again once
 * the instance is destroyed. Each test creates its managers on fresh GameObjects and runs frames
 * after `Destroy` before it looks at the registration again.
 */
#include <gtest/gtest.h>

#include "gamekit/SingleInstance.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

class Manager : public kit::SingleInstance<Manager> {
public:
    int updates = 0;
    void Update() override { ++updates; }
};

// The base is a template, so each derived class gets its own instantiation; this type shows that a
// registered `Manager` does not block another class.
class OtherManager : public kit::SingleInstance<OtherManager> {};

const char* kSecondInstance = "[Singleton] Trying to instantiate a second instance of a singleton class";

using SingletonTest = testing::EngineTest;

TEST_F(SingletonTest, FirstCreatedIsTheInstanceASecondIsReportedOnceAndKeepsRunning) {
    auto* first = GameObject::Create("first")->AddComponent<Manager>();
    auto* second = GameObject::Create("second")->AddComponent<Manager>();
    EXPECT_EQ(Manager::Instance(), first);
    EXPECT_EQ(log->Count(kSecondInstance), 1);
    Frames(2);
    EXPECT_EQ(second->updates, 2);  // unregistered, but alive
    // Each derived class has its own registration.
    auto* other = GameObject::Create("other")->AddComponent<OtherManager>();
    EXPECT_EQ(OtherManager::Instance(), other);
    EXPECT_EQ(log->Count(kSecondInstance), 1);
}

TEST_F(SingletonTest, DestroyingTheInstanceClearsItUntilAnotherIsCreated) {
    auto* first = GameObject::Create("first")->AddComponent<Manager>();
    auto* second = GameObject::Create("second")->AddComponent<Manager>();
    Destroy(second->gameObject());  // not the instance: nothing changes
    Frames(1);
    EXPECT_EQ(Manager::Instance(), first);
    Destroy(first->gameObject());
    Frames(1);
    EXPECT_FALSE(Manager::IsInitialized());
    auto* third = GameObject::Create("third")->AddComponent<Manager>();
    EXPECT_EQ(Manager::Instance(), third);
}

TEST_F(SingletonTest, ANewScenesManagerRegistersAfterTheOldSceneIsGone) {
    engine->AddScene("L1", [](SceneBuild&) { GameObject::Create("gm")->AddComponent<Manager>(); });
    engine->AddScene("L2", [](SceneBuild&) { GameObject::Create("gm2")->AddComponent<Manager>(); });
    // Both builders create a `Manager`, so the zero reports below hold only if the one from L1 has
    // given up its registration before L2 creates its own.
    engine->LoadScene("L1");
    engine->LoadScene("L2");
    ASSERT_TRUE(Manager::IsInitialized());
    EXPECT_EQ(Manager::Instance()->gameObject()->name, "gm2");
    EXPECT_EQ(log->Count(kSecondInstance), 0);
}

}  // namespace
}  // namespace sandsmash
