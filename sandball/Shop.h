// The ball-skin shop: every skin is an entry that shows its icon and whether
// it is locked, unlocked and selected; pressing an unlocked entry selects it,
// a locked one is bought when the coins cover its price. The selected skin is
// remembered under "Selected" and reshapes every ball in the scene at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/StoredKeys.h"
#include "gamekit/SingleInstance.h"
#include "sandball/Listeners.h"

namespace sandsmash {

class GameObject;
class Mesh;
struct Sprite;
namespace ui {
class Image;
class Text;
}

// A skin: its asset name identifies it (and its bought state in the store).
struct BallDATA {
    std::string name;
    std::shared_ptr<Sprite> icon;
    std::shared_ptr<Mesh> mesh;
    bool isPreunklocked = false;
    int price = 500;  // what its shop entry asks

    std::string UnlockKey() const { return StoredKeys::SkinUnlocked(name); }
    bool IsUnlocked() const;
    void Unlock() const;
};

class BallHolder : public Component {
public:
    std::shared_ptr<BallDATA> data;
    Handle<GameObject> unlocked, locked, selected;
    Handle<ui::Image> icon;
    Handle<ui::Text> priceText;  // the price on the locked face
    int price = 500;

    void UpdateHolder();  // also greys the price of a skin the balance does not cover
    void Buy();
    void Set(std::shared_ptr<BallDATA> skin);
    void Selected(bool value);
    void HandlePressButton();

    void OnEnable() override;  // the shop opens: prices against the balance now
    const char* TypeName() const override { return "BallHolder"; }
    void DumpFields(nlohmann::json& out) const override;
};

class ShopManager : public kit::SingleInstance<ShopManager> {
public:
    std::vector<std::shared_ptr<BallDATA>> skins;
    std::string ballHolderTemplate;
    Handle<GameObject> contentTransform;
    std::vector<Handle<BallHolder>> ballHolders;
    Handle<ui::Text> hint;  // the line under the skins

    void GenerateHolders();
    void SetSelectedBall();
    void SelectBall(const std::shared_ptr<BallDATA>& data);
    // A press on a skin the balance does not cover: the line says how many coins are
    // missing (0: the line as it opens, after a purchase).
    void TooDear(int missing);
    static constexpr const char* kHint = "Win levels to earn coins";

    void Awake() override;

    const char* TypeName() const override { return "ShopManager"; }
    void DumpFields(nlohmann::json& out) const override;
};

class CoinDisplay : public Component {
public:
    Handle<ui::Text> moneyText;

    void UpdateMoney(int money);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    const char* TypeName() const override { return "CoinDisplay"; }

private:
    ListenerList<int>::Token token_ = 0;
};

}  // namespace sandsmash
