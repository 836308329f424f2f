// Planet selection: SelectionStoreHandlerKosmar shows one planet at a time with
// left and right arrows, a lock sign with an unlock-by-video button for a
// locked planet and a select button for an unlocked one; selecting stores the
// planet's index under "currentSelectedPlayer" and opens the game screen.
// Planet N is unlocked when "UnlockedPlayer<N>" holds 1; planet 0 is unlocked
// whenever the component is enabled. In the game screen the same component only
// makes sure of planet 0 and offers WatchAdAndBuyProductInGameKosmar.
//
// StoreScriptHandler is a coin ledger kept across scenes ("TotalCoinsEarned",
// with a one-time starting grant marked by "FirstTimeComing_1").
#pragma once

#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/StoredKeys.h"
#include "gamekit/SingleInstance.h"

namespace sandsmash {

namespace ui {
class Text;
}

inline constexpr const char* kCurrentSelectedPlayerKey = StoredKeys::kCurrentSelectedPlayer;

class SelectionStoreHandlerKosmar : public Component {
public:
    std::vector<Handle<GameObject>> objectSelected;  // the planets, in store order; the name is the label
    int currentSelected = 0;
    Handle<GameObject> leftButton, rightButton;
    Handle<GameObject> selectPlayer;  // shown for an unlocked planet
    Handle<GameObject> buyPlayer;     // shown for a locked planet
    Handle<GameObject> Lock;
    Handle<ui::Text> NameOfPlannet, NameOfPlannetSmall;
    Handle<AudioSource> ButtonSfx;

    void Start() override;
    void OnEnable() override;

    void leftRightStateKosmar(bool temp);  // true: right
    void delayedLeftRightState();
    void checkUnlockedState();
    void WatchAdAndBuyProductKosmar();
    void WatchAdAndBuyProductInGameKosmar(int number);
    void buyProductKosmar();
    void selectedPlayerKosmar();
    void BackBtn();

    static std::string UnlockKey(int planet) { return StoredKeys::PlanetUnlocked(planet); }

    const char* TypeName() const override { return "SelectionStoreHandlerKosmar"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    bool InGameScreen() const;
    void SetLabels(int index);
    void PlayClick();
};

class StoreScriptHandler : public kit::SingleInstance<StoreScriptHandler, kit::Lifetime::Persistent> {
public:
    static inline Handle<StoreScriptHandler>& storeScript = instance;  // the ledger's own name for it

    int totalEarnedCoins = 0;
    std::vector<int> rewardPerLevels;
    std::vector<int> costOfProduct;

    void firstTimeComing(int temp);
    void setTotalEarnedCoins(int temp);
    int getTotalEarnedCoins();
    // Out-of-range indices give one error line and 0 (false for the purchase check).
    int getRewardOfLevel(int temp);
    int returnCostOfProduct(int temp);
    bool buyCurrentProduct(int temp);

    const char* TypeName() const override { return "StoreScriptHandler"; }
    void DumpFields(nlohmann::json& out) const override;
};

}  // namespace sandsmash
