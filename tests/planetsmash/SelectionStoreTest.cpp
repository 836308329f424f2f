// Planet selection: arrows and lock state, unlock by a watched video only, the
// stored keys, the scene it opens and its analytics; the coin ledger.
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/PreferenceStore.h"
#include "engine/ui/Graphic.h"
#include "planetsmash/SelectionStore.h"
#include "shell/RewardedAdController.h"
#include "shell/SceneLoader.h"
#include "tests/shell/ShellFixture.h"

namespace sandsmash {
namespace {

// Drives the planet store through its button handlers and checks which objects are visible, which
// preferences are stored and which analytics events go out. SetUp adds the ad controller and the
// scene loader; the planet tests then call MakeStore and let frames run so that the store can
// start. Unlocks live in preference keys made of "UnlockedPlayer" and the planet's index, so tests
// that want a planet open write its key before the store exists. The video tests also wait for the
// ads to load before they ask for one. The coin ledger is checked by itself, without MakeStore.
class SelectionStoreTest : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ads = engine->CreateObject("Rewarded")->AddComponent<RewardedAdController>();
        loader = engine->CreateObject("Loader")->AddComponent<SceneLoader>();
        SceneLoader::openMainMenuAtStart = false;
    }
    // The main menu flag is static and outlives the loader, so it is put back here; otherwise the
    // value from SetUp would leak into later tests of the same run.
    void TearDown() override {
        SceneLoader::openMainMenuAtStart = true;
        ShellTest::TearDown();
    }

    // A store of `count` planets named P0, P1, ... with its buttons, as the scene builds it.
    SelectionStoreHandlerKosmar* MakeStore(int count) {
        // The scope lasts until the return, so the store is added and all its references are
        // filled in while it holds.
        Engine::DeferScope defer(*engine);
        GameObject* go = engine->CreateObject("Store");
        store = go->AddComponent<SelectionStoreHandlerKosmar>();
        for (int i = 0; i < count; ++i) {
            GameObject* p = engine->CreateObject("P" + std::to_string(i));
            // P0 alone starts active, in step with a store that begins at currentSelected 0.
            p->SetActive(i == 0);
            store->objectSelected.push_back(p);
            planets.push_back(p);
        }
        auto obj = [&](const char* name) { return engine->CreateObject(name); };
        left = obj("Left");
        right = obj("Right");
        select = obj("Select");
        buy = obj("Buy");
        lock = obj("Lock");
        store->leftButton = left;
        store->rightButton = right;
        store->selectPlayer = select;
        store->buyPlayer = buy;
        store->Lock = lock;
        name = obj("Name")->AddComponent<ui::Text>();
        nameSmall = obj("NameSmall")->AddComponent<ui::Text>();
        store->NameOfPlannet = name;
        store->NameOfPlannetSmall = nameSmall;
        return store;
    }

    // The defaulted comparison lets a test check the whole button row at once. Values go in the
    // order left, right, select, buy, lock: {false, true, true, false, false} is an unlocked
    // planet at the left end.
    struct Shown {
        bool left, right, select, buy, lock;
        bool operator==(const Shown&) const = default;
    };
    Shown State() const {
        return {left->activeSelf(), right->activeSelf(), select->activeSelf(), buy->activeSelf(), lock->activeSelf()};
    }
    // Returns the index of the active planet if exactly one is active. None or several give -2,
    // which matches no index, so a planet left visible after a move fails the comparison. Both
    // halves of the comma expression belong to the if.
    int ActivePlanet() const {
        int found = -1, count = 0;
        for (size_t i = 0; i < planets.size(); ++i)
            if (planets[i]->activeSelf()) found = int(i), ++count;
        return count == 1 ? found : -2;
    }

    RewardedAdController* ads = nullptr;
    SceneLoader* loader = nullptr;
    SelectionStoreHandlerKosmar* store = nullptr;
    // Raw pointers in index order, kept beside the store's own list so that ActivePlanet looks at
    // the objects themselves and not at what the store reports.
    std::vector<GameObject*> planets;
    GameObject *left = nullptr, *right = nullptr, *select = nullptr, *buy = nullptr, *lock = nullptr;
    ui::Text *name = nullptr, *nameSmall = nullptr;
};

TEST_F(SelectionStoreTest, FreshInstallShowsPlanetZeroUnlockedAndTheNextOnesLocked) {
    MakeStore(4);
    Frames(1);
    EXPECT_EQ(Prefs().GetInt("UnlockedPlayer0"), 1);
    EXPECT_EQ(store->currentSelected, 0);
    // Planet 0 has no left neighbour and has just been unlocked by the store, hence no left arrow,
    // no offer and no lock.
    EXPECT_EQ(State(), (Shown{false, true, true, false, false}));
    EXPECT_EQ(name->text, "P0");
    EXPECT_EQ(nameSmall->text, "P0");

    // Walk right to the end and back: arrows hide at the ends, each planet shows alone.
    struct Step {
        bool rightward;
        int index;
        Shown shown;
    };
    // The steps build on each other from planet 0, so their order matters. Planet 3 is the last of
    // four and loses the right arrow; back at 0 the left arrow goes and the select button returns.
    const Step steps[] = {
        {true, 1, {true, true, false, true, true}},   {true, 2, {true, true, false, true, true}},
        {true, 3, {true, false, false, true, true}},  {false, 2, {true, true, false, true, true}},
        {false, 1, {true, true, false, true, true}},  {false, 0, {false, true, true, false, false}},
    };
    for (const Step& s : steps) {
        store->leftRightStateKosmar(s.rightward);
        EXPECT_EQ(store->currentSelected, s.index);
        EXPECT_EQ(ActivePlanet(), s.index);
        EXPECT_EQ(State(), s.shown) << "at planet " << s.index;
        EXPECT_EQ(name->text, "P" + std::to_string(s.index));
        EXPECT_EQ(nameSmall->text, name->text);
        EXPECT_TRUE(log->Contains(std::to_string(s.index)));
    }
    // A press past the end (the arrow is hidden, but a binding may still call it) changes nothing.
    store->leftRightStateKosmar(false);
    EXPECT_EQ(store->currentSelected, 0);
    EXPECT_EQ(ActivePlanet(), 0);
}

// Stored values other than 1 count as locked, so a test for "not zero" or "greater than zero"
// would be wrong: 2 and -1 both keep their planets closed.
TEST_F(SelectionStoreTest, OnlyTheValueOneUnlocksAPlanet) {
    Prefs().SetInt("UnlockedPlayer1", 1);
    Prefs().SetInt("UnlockedPlayer2", 2);
    Prefs().SetInt("UnlockedPlayer3", -1);
    MakeStore(4);
    Frames(1);
    // Indexed by planet. The loop starts at 1 because its first press already leaves planet 0, so
    // entry 0 is not read.
    const bool unlocked[] = {true, true, false, false};
    for (int i = 1; i < 4; ++i) {
        store->leftRightStateKosmar(true);
        EXPECT_EQ(select->activeSelf(), unlocked[i]) << i;
        EXPECT_EQ(lock->activeSelf(), !unlocked[i]) << i;
        EXPECT_EQ(buy->activeSelf(), !unlocked[i]) << i;
    }
}

TEST_F(SelectionStoreTest, AWatchedVideoUnlocksThePlanetOnShowAndItStaysUnlocked) {
    MakeStore(4);
    Seconds(5.0f);  // both rewarded units loaded
    store->leftRightStateKosmar(true);
    store->leftRightStateKosmar(true);
    int earlier = 0;
    // A listener that was there before the request. The count of 1 after the call and the
    // untouched counter show that the store replaces the listeners instead of adding to them, so a
    // reward cannot also pay out an older request.
    ads->OnRewardedGiven.AddListener([&] { ++earlier; });
    store->WatchAdAndBuyProductKosmar();
    EXPECT_EQ(ads->OnRewardedGiven.ListenerCount(), 1u);
    Seconds(2.0f);
    EXPECT_TRUE(lock->activeSelf());  // still watching
    // 5.5 seconds in all since the request: the reward has arrived by now, while at 2 seconds the
    // lock was still up.
    Seconds(3.5f);
    EXPECT_EQ(earlier, 0);
    EXPECT_EQ(Prefs().GetInt("UnlockedPlayer2"), 1);
    EXPECT_EQ(State(), (Shown{true, true, true, false, false}));

    // Going on to planet 3 and back makes the store work out the lock state again, so the unlock
    // must come from the stored key and not from buttons left as they were. Planet 3 stays locked:
    // the reward covered one planet.
    store->leftRightStateKosmar(true);
    EXPECT_TRUE(lock->activeSelf());
    store->leftRightStateKosmar(false);
    EXPECT_FALSE(lock->activeSelf());
    EXPECT_TRUE(select->activeSelf());
}

TEST_F(SelectionStoreTest, AVideoClosedEarlyUnlocksNothing) {
    MakeStore(3);
    Seconds(5.0f);
    store->leftRightStateKosmar(true);
    store->WatchAdAndBuyProductKosmar();
    Seconds(2.0f);
    // True means a video really was showing, so the missing unlock below comes from the early
    // close and not from a request that never started.
    ASSERT_TRUE(net().CloseShowing());
    // Brings the total to 6 seconds, longer than the 5.5 after which a fully watched video has
    // unlocked its planet, so a late reward would show up here.
    Seconds(4.0f);
    EXPECT_EQ(Prefs().GetInt("UnlockedPlayer1"), 0);
    EXPECT_EQ(State(), (Shown{true, true, false, true, true}));
}

TEST_F(SelectionStoreTest, TheInGameOfferUnlocksThePlanetItNames) {
    MakeStore(6);
    Seconds(5.0f);
    // Called while planet 0 is on show. The argument is a zero-based index that becomes the
    // current selection, and the reward goes to that planet; key 4 is checked to catch an index
    // that is off by one.
    store->WatchAdAndBuyProductInGameKosmar(5);
    EXPECT_EQ(store->currentSelected, 5);
    Seconds(5.5f);
    EXPECT_EQ(Prefs().GetInt("UnlockedPlayer5"), 1);
    EXPECT_EQ(Prefs().GetInt("UnlockedPlayer4"), 0);
}

TEST_F(SelectionStoreTest, SelectStoresTheIndexOpensTheGameAndReportsIt) {
    Prefs().SetInt("UnlockedPlayer4", 1);
    MakeStore(5);
    Frames(1);
    for (int i = 0; i < 4; ++i) store->leftRightStateKosmar(true);
    // Drops what was reported at start and on the way to planet 4, so the count of 1 below covers
    // the selection alone.
    events.clear();
    store->selectedPlayerKosmar();
    EXPECT_EQ(Prefs().GetInt("currentSelectedPlayer"), 4);
    EXPECT_EQ(loader->sceneName, "GamePlayKosmarSmash");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "kosmarsmash_character_selection");
    EXPECT_EQ(events[0].param, "kosmarsmash_character_finished");
    EXPECT_EQ(events[0].value, "kosmarsmash_character_finished");
    // The requested field holds the scene already asked for when the event was recorded. It would
    // differ if the store reported first and loaded afterwards.
    EXPECT_EQ(events[0].requested, "GamePlayKosmarSmash");  // the load was asked for first

    store->BackBtn();
    EXPECT_EQ(loader->sceneName, "MainMenu");
}

TEST_F(SelectionStoreTest, StartReportsTheSelectionScreenOnly) {
    // The name must be set before the store's first frame, since the start event depends on the
    // active scene.
    engine->activeScene().name = "CharacterSelectionKosmarSmash";
    MakeStore(2);
    Frames(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].param, "kosmarsmash_character_started");

    // In the game screen it only makes sure of planet 0.
    events.clear();
    // The first store has already written the key for planet 0. Clearing it means the 1 found
    // below can only come from the in-game store.
    Prefs().DeleteAll();
    engine->activeScene().name = "GamePlayKosmarSmash";
    GameObject* go = engine->CreateObject("InGameStore");
    // This store gets no planets, buttons or texts, so its start has to cope with empty
    // references.
    auto* inGame = go->AddComponent<SelectionStoreHandlerKosmar>();
    Frames(1);
    EXPECT_EQ(Prefs().GetInt("UnlockedPlayer0"), 1);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(inGame->currentSelected, 0);
}

TEST_F(SelectionStoreTest, CoinLedgerGrantsOnceAndChecksPrices) {
    GameObject* go = engine->CreateObject("Coins");
    auto* coins = go->AddComponent<StoreScriptHandler>();
    // The first ledger registers itself as soon as it is added, before any frame has run.
    EXPECT_EQ(StoreScriptHandler::storeScript.Get(), coins);
    GameObject* copy = engine->CreateObject("Coins2");
    copy->AddComponent<StoreScriptHandler>();
    // Taken while the copy still exists. After the frame the raw pointer may no longer be used,
    // but the handle can be asked and gives null.
    const Handle<GameObject> copyHandle = copy->handle();
    Frames(1);
    EXPECT_FALSE(copyHandle.Get()) << "a second ledger destroys its object";
    EXPECT_EQ(StoreScriptHandler::storeScript.Get(), coins);

    coins->costOfProduct = {100, 250};
    coins->rewardPerLevels = {10, 20, 30};
    coins->firstTimeComing(200);
    EXPECT_EQ(Prefs().GetInt("TotalCoinsEarned"), 200);
    EXPECT_EQ(Prefs().GetInt("FirstTimeComing_1"), 1);
    coins->firstTimeComing(999);  // once only
    EXPECT_EQ(coins->getTotalEarnedCoins(), 200);
    // With 200 coins, product 0 at 100 is affordable and product 1 at 250 is not.
    EXPECT_TRUE(coins->buyCurrentProduct(0));
    EXPECT_FALSE(coins->buyCurrentProduct(1));
    EXPECT_EQ(coins->getTotalEarnedCoins(), 200);  // checking deducts nothing
    EXPECT_EQ(coins->getRewardOfLevel(2), 30);
    EXPECT_EQ(coins->returnCostOfProduct(1), 250);
    // An index outside the price list costs 0 and logs a line, yet buying with such an index is
    // refused, so a price of 0 must not be read as "free".
    EXPECT_EQ(coins->returnCostOfProduct(7), 0);
    EXPECT_FALSE(coins->buyCurrentProduct(-1));
    EXPECT_TRUE(log->Contains("StoreScriptHandler: no product 7 (2 products)"));
    // Written past the ledger on purpose: the total is read from the preferences on request and
    // not from a copy, so 300 now covers the price of 250.
    Prefs().SetInt("TotalCoinsEarned", 300);
    EXPECT_EQ(coins->getTotalEarnedCoins(), 300);
    EXPECT_TRUE(coins->buyCurrentProduct(1));
}

}  // namespace
}  // namespace sandsmash
