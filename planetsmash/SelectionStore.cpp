/*
 * Keeps the selection screen's state in one index, currentSelected, and derives the lock sign, the
 * buttons and the preference key from it. An arrow press moves the index, then refreshes arrows
 * and lock, then swaps the planet and its name. Unlocking writes the key of the current index, and
 * selecting stores the index before asking for the game scene. The coin ledger further down is
 * separate: its total lives in the preferences, with a copy in a field.
 */
#include "planetsmash/SelectionStore.h"

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PreferenceStore.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiBuilder.h"
#include "shell/AnalyticsManager.h"
#include "gamekit/RewardedOffer.h"
#include "shell/SceneLoader.h"

namespace sandsmash {

namespace {

// An empty handle is skipped, so the store also works in a scene that sets only some of its
// fields.
void SetActive(const Handle<GameObject>& h, bool active) {
    if (GameObject* go = h.Get()) go->SetActive(active);
}

// Without a running loader the current scene stays open and one error line tells why.
void Load(SceneName scene) {
    if (SceneLoader* loader = SceneLoader::SCENELOADER.Get()) loader->LoadNext(scene);
    else Log::Error("No scene loader is running; cannot open %s", ToString(scene));
}

}  // namespace

// ---------------------------------------------------------------- SelectionStoreHandlerKosmar

bool SelectionStoreHandlerKosmar::InGameScreen() const {
    // The same component serves two screens, told apart by the active scene's name; with no engine
    // running the answer is false.
    const Engine* e = Engine::Current();
    return e && e->activeScene().name == ToString(SceneName::GamePlayKosmarSmash);
}

void SelectionStoreHandlerKosmar::PlayClick() {
    if (AudioSource* sfx = ButtonSfx.Get()) sfx->Play();
}

// An index outside the list, or a planet that no longer exists, clears both labels instead of
// leaving an old name standing.
void SelectionStoreHandlerKosmar::SetLabels(int index) {
    GameObject* planet = index >= 0 && index < int(objectSelected.size()) ? objectSelected[index].Get() : nullptr;
    const std::string name = planet ? planet->name : "";
    if (ui::Text* t = NameOfPlannet.Get()) t->text = name;
    if (ui::Text* t = NameOfPlannetSmall.Get()) t->text = name;
}

void SelectionStoreHandlerKosmar::Start() {
    if (!InGameScreen())
        AnalyticsManager::Event("kosmarsmash_character_selection", "kosmarsmash_character_started",
                                "kosmarsmash_character_started");
}

void SelectionStoreHandlerKosmar::OnEnable() {
    // Must come before the lock check below, which reads this key: otherwise planet 0 would appear
    // locked on a first run. Only a stored 0 is replaced.
    if (Prefs().GetInt(UnlockKey(0)) == 0) Prefs().SetInt(UnlockKey(0), 1);
    if (InGameScreen()) return;
    SetLabels(0);
    delayedLeftRightState();
}

void SelectionStoreHandlerKosmar::leftRightStateKosmar(bool temp) {
    const int count = static_cast<int>(objectSelected.size());
    // The arrows hide at the ends; a press that would still leave the list is dropped.
    const int next = currentSelected + (temp ? 1 : -1);
    // With 3 planets, a right press at index 2 gives 3 and a left press at index 0 gives -1; both
    // return before anything has changed.
    if (next < 0 || next >= count) {
        Log::Warning("Planet %d does not exist; the arrow does nothing", next);
        return;
    }
    if (currentSelected >= 0 && currentSelected < count) SetActive(objectSelected[currentSelected], false);
    // The index has to change before the refresh, which reads it for the arrows and for the unlock
    // key.
    currentSelected = next;
    delayedLeftRightState();
    Log::Info("%d", currentSelected);
    SetActive(objectSelected[currentSelected], true);
    SetLabels(currentSelected);
}

void SelectionStoreHandlerKosmar::delayedLeftRightState() {
    const int count = static_cast<int>(objectSelected.size());
    // Showing comes before hiding: at index 0 of 3 both arrows are switched on, then the left one
    // off again.
    if (currentSelected < count - 1) {
        SetActive(leftButton, true);
        SetActive(rightButton, true);
    }
    if (currentSelected == 0) SetActive(leftButton, false);
    if (currentSelected == count - 1) SetActive(rightButton, false);
    checkUnlockedState();
}

void SelectionStoreHandlerKosmar::checkUnlockedState() {
    // Just the value 1 counts as unlocked. The sign and the unlock button go together, and the
    // select button is their opposite.
    const bool unlocked = Prefs().GetInt(UnlockKey(currentSelected)) == 1;
    SetActive(Lock, !unlocked);
    SetActive(buyPlayer, !unlocked);
    SetActive(selectPlayer, unlocked);
}

void SelectionStoreHandlerKosmar::WatchAdAndBuyProductKosmar() {
    // Nothing is unlocked here; the unlock is passed along as a callback.
    kit::OfferRewardedVideo(ui::Call(this, [](SelectionStoreHandlerKosmar& s) { s.buyProductKosmar(); }),
                            "No rewarded-ad controller is running; the planet stays locked");
}

void SelectionStoreHandlerKosmar::WatchAdAndBuyProductInGameKosmar(int number) {
    // The unlock takes its key from currentSelected, so the number has to be stored there before
    // the offer is made.
    currentSelected = number;
    WatchAdAndBuyProductKosmar();
}

void SelectionStoreHandlerKosmar::buyProductKosmar() {
    // Sets the same three states checkUnlockedState would give once the key holds 1, so no refresh
    // is needed afterwards.
    SetActive(Lock, false);
    SetActive(buyPlayer, false);
    SetActive(selectPlayer, true);
    Prefs().SetInt(UnlockKey(currentSelected), 1);
}

void SelectionStoreHandlerKosmar::selectedPlayerKosmar() {
    if (!InGameScreen()) PlayClick();
    // Saved before the load is requested, so the choice is already in place when the game scene
    // opens.
    Prefs().SetInt(kCurrentSelectedPlayerKey, currentSelected);
    Load(SceneName::GamePlayKosmarSmash);
    AnalyticsManager::Event("kosmarsmash_character_selection", "kosmarsmash_character_finished",
                            "kosmarsmash_character_finished");
}

void SelectionStoreHandlerKosmar::BackBtn() {
    if (!InGameScreen()) PlayClick();
    Load(SceneName::MainMenu);
}

void SelectionStoreHandlerKosmar::DumpFields(nlohmann::json& out) const { out["currentSelected"] = currentSelected; }

// ---------------------------------------------------------------- StoreScriptHandler

void StoreScriptHandler::firstTimeComing(int temp) {
    // The marker makes the grant happen once: a call with 500 sets the total to 500, and a later
    // call with 900 changes nothing.
    if (Prefs().GetInt(StoredKeys::kFirstTimeComing) != 0) return;
    Prefs().SetInt(StoredKeys::kFirstTimeComing, 1);
    setTotalEarnedCoins(temp);
}

void StoreScriptHandler::setTotalEarnedCoins(int temp) {
    // Replaces the total and does not add to it: with 300 stored, passing 50 leaves 50, so a
    // caller adding coins must pass the sum.
    totalEarnedCoins = temp;
    Prefs().SetInt(StoredKeys::kTotalCoinsEarned, temp);
}

int StoreScriptHandler::getTotalEarnedCoins() {
    // The stored value wins over the field, which is refreshed on the way.
    totalEarnedCoins = Prefs().GetInt(StoredKeys::kTotalCoinsEarned);
    return totalEarnedCoins;
}

int StoreScriptHandler::getRewardOfLevel(int temp) {
    // The list starts empty, so until it is filled every level gives the error line and 0.
    if (temp < 0 || temp >= int(rewardPerLevels.size())) {
        Log::Error("StoreScriptHandler: no reward for level %d (%zu levels)", temp, rewardPerLevels.size());
        return 0;
    }
    return rewardPerLevels[temp];
}

int StoreScriptHandler::returnCostOfProduct(int temp) {
    if (temp < 0 || temp >= int(costOfProduct.size())) {
        Log::Error("StoreScriptHandler: no product %d (%zu products)", temp, costOfProduct.size());
        return 0;
    }
    return costOfProduct[temp];
}

bool StoreScriptHandler::buyCurrentProduct(int temp) {
    // Refreshes the field first, so the comparison below uses the stored total.
    getTotalEarnedCoins();
    if (temp < 0 || temp >= int(costOfProduct.size())) {
        Log::Error("StoreScriptHandler: no product %d (%zu products)", temp, costOfProduct.size());
        return false;
    }
    // Only a check: no coins are taken and nothing is recorded. An exact match is enough, so 100
    // coins cover a cost of 100.
    return totalEarnedCoins >= costOfProduct[temp];
}

void StoreScriptHandler::DumpFields(nlohmann::json& out) const { out["totalEarnedCoins"] = totalEarnedCoins; }

}  // namespace sandsmash
