/*
 * Checks how ParticleManager orders its materials and renumbers their types from 1 to the list's
 * length. A test builds materials with chosen starting types, hands them to a registry and reads
 * back both the order and the new numbers. The materials are shared by pointer, so a renumbering
 * also shows through the test's own copy of the list. The registry is reached through a static
 * instance too, which is why one test checks what a second registry does after a scene load.
 */
#include <gtest/gtest.h>

#include "sandsim/ParticleManager.h"
#include "tests/sandsim/SandTestWorld.h"

namespace sandsmash::testing {
namespace {

class Registry : public SandTest {
protected:
    // Names follow the position in the braces (m0, m1 ...) and start again at m0 in each call, so
    // a material can be recognised after sorting has moved it and changed its type.
    std::vector<ParticleObject*> Materials(std::initializer_list<int> types) {
        std::vector<ParticleObject*> list;
        int i = 0;
        for (int t : types) {
            ParticleObject* m = NewMaterial("m" + std::to_string(i++));
            m->type = static_cast<uint8_t>(t);
            list.push_back(m);
        }
        return list;
    }
    // The list has to be filled while the DeferScope is alive: the registry's start-up sorting
    // then finds it complete, and callers see the sorted result as soon as this returns.
    ParticleManager* AddRegistry(std::vector<ParticleObject*> list, const std::string& name = "Registry") {
        Engine::DeferScope defer(*engine);
        auto* r = GameObject::Create(name)->AddComponent<ParticleManager>();
        r->particleObjects = std::move(list);
        return r;
    }
};

TEST_F(Registry, SortsFiveTwoTwoNineIntoOneToFourKeepingTheTwoTwosInOrder) {
    // Traced: 5 2a 2b 9 swaps 5 with 2a, giving 2a 5 2b 9, then 5 with 2b, giving 2a 2b 5 9. The
    // equal pair keeps its order here by the luck of its positions.
    auto list = Materials({5, 2, 2, 9});
    ParticleObject* five = list[0];
    ParticleObject* firstTwo = list[1];
    ParticleObject* secondTwo = list[2];
    ParticleObject* nine = list[3];
    ParticleManager* r = AddRegistry(list);
    ASSERT_EQ(r->particleObjects.size(), 4u);
    EXPECT_EQ(r->particleObjects[0], firstTwo);
    EXPECT_EQ(r->particleObjects[1], secondTwo);
    EXPECT_EQ(r->particleObjects[2], five);
    EXPECT_EQ(r->particleObjects[3], nine);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r->particleObjects[i]->type, i + 1);
}

TEST_F(Registry, SelectionSortSwapsEqualNumbersOutOfTheirListOrder) {
    // 3a 3b 1: the 1 is swapped with 3a, so 3b now comes before 3a.
    auto list = Materials({3, 3, 1});
    ParticleManager::SortParticleObjectTypes(list);
    EXPECT_EQ(list[0]->name, "m2");
    EXPECT_EQ(list[1]->name, "m1");
    EXPECT_EQ(list[2]->name, "m0");
}

TEST_F(Registry, ListAlreadyNumberedOneToNIsLeftUnchanged) {
    auto list = Materials({1, 2, 3, 4});
    auto before = list;
    ParticleManager* r = AddRegistry(list);
    EXPECT_EQ(r->particleObjects, before);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(before[i]->type, i + 1);
}

TEST_F(Registry, PresetsRegisteredAsSandWaterSolidBecomeOneTwoThree) {
    // With equal types there is nothing smaller to swap forward, so list order decides the
    // numbers.
    ParticleManager* r = AddRegistry({sand, water, solid});  // all presets start at type 1
    EXPECT_EQ(r->particleObjects, (std::vector<ParticleObject*>{sand, water, solid}));
    EXPECT_EQ(sand->type, 1);
    EXPECT_EQ(water->type, 2);
    EXPECT_EQ(solid->type, 3);
}

TEST_F(Registry, SurvivesSceneLoadsAndLaterRegistriesDestroyTheirObjects) {
    auto first = Materials({7, 3});
    auto second = Materials({1, 1});
    engine->AddScene("Sandbox", [&](SceneBuild&) {
        auto* r = GameObject::Create("LaterRegistry")->AddComponent<ParticleManager>();
        r->particleObjects = second;
    });
    // The registry gets its own copy of the vector, so `first` keeps its order: first[1] is the
    // material that began as 3 and becomes 1, first[0] began as 7 and becomes 2.
    ParticleManager* r = AddRegistry(first, "FirstRegistry");
    EXPECT_EQ(ParticleManager::instance.Get(), r);
    EXPECT_EQ(first[1]->type, 1);
    EXPECT_EQ(first[0]->type, 2);

    ASSERT_TRUE(engine->LoadScene("Sandbox"));
    Frames(1);
    EXPECT_EQ(ParticleManager::instance.Get(), r);
    EXPECT_NE(engine->Find("FirstRegistry"), nullptr);
    EXPECT_EQ(engine->Find("LaterRegistry"), nullptr);
    // The later registry did nothing else: its list was not renumbered.
    EXPECT_EQ(second[0]->type, 1);
    EXPECT_EQ(second[1]->type, 1);
    EXPECT_EQ(first[1]->type, 1);
    EXPECT_EQ(first[0]->type, 2);
}

TEST_F(Registry, SortButtonRenumbersAtOnceAndResetsItself) {
    ParticleManager* r = AddRegistry(Materials({1, 2}));
    // Replacing the list after start-up leaves it unsorted until OnValidate sees the button. The 4
    // is m1 and moves ahead of the 9.
    r->particleObjects = Materials({9, 4});
    r->sortParticlesButton = true;
    r->OnValidate();
    EXPECT_FALSE(r->sortParticlesButton);
    EXPECT_EQ(r->particleObjects[0]->name, "m1");
    EXPECT_EQ(r->particleObjects[0]->type, 1);
    EXPECT_EQ(r->particleObjects[1]->type, 2);
}

// A type is a uint8_t, so number 256 would wrap to 0, the type of air. Of 300 materials 255 stay,
// and the 45 dropped share a single error.
TEST_F(Registry, MoreThan255MaterialsAreCutWithOneErrorInsteadOfWrappingTheirTypes) {
    std::vector<ParticleObject*> list;
    for (int i = 0; i < 300; ++i) list.push_back(NewMaterial("m" + std::to_string(i)));
    ParticleManager* r = AddRegistry(list);
    EXPECT_EQ(r->particleObjects.size(), 255u);
    EXPECT_EQ(r->particleObjects.back()->type, 255);
    EXPECT_EQ(log->Texts(LogLevel::Error).size(), 1u);
}

}  // namespace
}  // namespace sandsmash::testing
