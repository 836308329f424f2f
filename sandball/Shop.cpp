/*
 * Builds and runs the skin shop and the coin label. ShopManager makes one entry per skin, marks
 * the stored choice and puts its mesh on the balls. Each BallHolder keeps no copy of its bought
 * state: it reads the store again on every refresh and compares its price with the GameManager's
 * wallet. A press goes through HandlePressButton, which selects an open skin at once and otherwise
 * buys first, then refreshes the entries. CoinDisplay listens for balance changes on its own.
 */
#include "sandball/Shop.h"

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/StoredKeys.h"
#include "engine/render/Mesh.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiBuilder.h"
#include "sandball/GameManager.h"

namespace sandsmash {

// A key not yet written reads as 0, so a skin stays locked until Unlock stores 1; a pre-unlocked
// skin skips the store.
bool BallDATA::IsUnlocked() const { return isPreunklocked || Prefs().GetInt(UnlockKey(), 0) == 1; }

void BallDATA::Unlock() const { Prefs().SetInt(UnlockKey(), 1); }

// ---------------------------------------------------------------- entry

void BallHolder::Set(std::shared_ptr<BallDATA> skin) {
    data = std::move(skin);
    UpdateHolder();
}

void BallHolder::UpdateHolder() {
    // OnEnable can come before Set has supplied a skin; the entry then keeps its look.
    if (!data) return;
    if (data->icon)
        if (ui::Image* i = icon.Get()) i->sprite = data->icon;
    const bool open = data->IsUnlocked();
    if (GameObject* u = unlocked.Get()) u->SetActive(open);
    if (GameObject* l = locked.Get()) l->SetActive(!open);
    if (ui::Text* t = priceText.Get()) {
        t->text = std::to_string(price);
        // A price the coins cover is gold; one they do not is greyed.
        GameManager* gm = GameManager::Instance();
        // Without a GameManager the price counts as not covered. A balance equal to the price
        // covers it.
        const bool covered = gm && gm->wallet.money >= price;
        t->color = covered ? ui::Theme::ink : ui::Theme::inkSoft;
        if (GameObject* tag = t->gameObject()->parent())
            if (auto* fill = tag->GetComponent<ui::Image>()) fill->color = covered ? ui::Theme::gold : ui::Theme::track;
    }
}

void BallHolder::OnEnable() { UpdateHolder(); }

void BallHolder::Selected(bool value) {
    if (GameObject* s = selected.Get()) s->SetActive(value);
}

void BallHolder::Buy() {
    // The lower balance and the unlock reach the store in one transaction, so
    // a kill at any point keeps either both or neither; labels change after.
    GameManager* gm = GameManager::Instance();
    // The caller must have checked the price, as nothing here does: 700 coins at 500 leave 200,
    // but 300 would leave -200.
    const int balance = gm ? gm->wallet.money - price : 0;
    const bool stored = Prefs().WriteTogether([&] {
        if (gm) Prefs().SetInt(StoredKeys::kMoney, balance);
        if (data) data->Unlock();
    });
    if (stored && gm) gm->wallet.SetMoney(balance);  // a purchase the store refused did not happen
}

void BallHolder::HandlePressButton() {
    if (!data) return;
    ShopManager* shop = ShopManager::Instance();
    if (data->IsUnlocked()) {
        if (shop) shop->SelectBall(data);
        return;
    }
    GameManager* gm = GameManager::Instance();
    if (gm && gm->wallet.money >= price) {
        Buy();
        // Buy returns nothing, so the unlock state is read back to learn whether the purchase was
        // stored; if not, the skin is not selected.
        if (!data->IsUnlocked()) return;
        if (shop) {
            shop->SelectBall(data);
            shop->TooDear(0);
            // Other entries may have become too dear: with 900 coins and two skins at 500, buying
            // one leaves 400 and greys the other.
            for (const auto& h : shop->ballHolders)
                if (BallHolder* other = h.Get()) other->UpdateHolder();  // the balance went down
        }
        UpdateHolder();
    } else if (gm && shop) {
        // The balance is below the price here, so the difference is positive: 500 - 320 asks for
        // 180 more.
        shop->TooDear(price - gm->wallet.money);
    }
}

void BallHolder::DumpFields(nlohmann::json& out) const {
    out["skin"] = data ? data->name : "";
    out["price"] = price;
    out["unlocked"] = data && data->IsUnlocked();
    GameObject* s = selected.Get();
    out["selected"] = s && s->activeSelf();
}

// ---------------------------------------------------------------- shop

void ShopManager::Awake() {
    SingleInstance::Awake();
    // The entries must exist before SetSelectedBall, which searches ballHolders for the stored
    // name.
    GenerateHolders();
    SetSelectedBall();
}

void ShopManager::GenerateHolders() {
    Engine& engine = *Engine::Current();
    for (const auto& skin : skins) {
        GameObject* go = engine.Instantiate(ballHolderTemplate, {}, Quat::Identity(), contentTransform.Get());
        BallHolder* holder = go ? go->GetComponent<BallHolder>() : nullptr;
        // A skin whose entry could not be made is skipped, so ballHolders can be shorter than
        // skins.
        if (!holder) continue;
        go->name = skin->name + "SkinButton";  // replays click entries by skin
        // The price goes in before Set, because Set refreshes the label and would otherwise show
        // the default 500.
        holder->price = skin->price;
        holder->Set(skin);
        ballHolders.push_back(Handle<BallHolder>(holder));
    }
}

void ShopManager::SetSelectedBall() {
    const std::string stored = Prefs().GetString(StoredKeys::kSelected, "default");
    for (const auto& h : ballHolders) {
        BallHolder* holder = h.Get();
        if (!holder || !holder->data) continue;
        // If no entry bears the stored name, SelectBall is not called and the balls keep their
        // meshes.
        if (holder->data->name == stored) {
            holder->Selected(true);
            SelectBall(holder->data);
        } else {
            holder->Selected(false);
        }
    }
}

void ShopManager::SelectBall(const std::shared_ptr<BallDATA>& data) {
    if (!data) return;
    Prefs().SetString(StoredKeys::kSelected, data->name);
    // Entries are matched by pointer, not by name, so the caller must pass the same shared object
    // the entry holds.
    for (const auto& h : ballHolders)
        if (BallHolder* holder = h.Get()) holder->Selected(holder->data == data);
    for (GameObject* ball : Engine::Current()->FindGameObjectsWithTag("Ball"))
        if (auto* mf = ball->GetComponent<MeshFilter>()) mf->mesh = data->mesh;
}

void ShopManager::TooDear(int missing) {
    ui::Text* t = hint.Get();
    if (!t) return;
    t->text = missing > 0 ? "You need " + std::to_string(missing) + " more coins" : kHint;
    t->color = missing > 0 ? ui::Theme::danger : ui::Theme::inkSoft;
    t->fontStyle = missing > 0 ? FontStyle::Bold : FontStyle::Normal;
}

void ShopManager::DumpFields(nlohmann::json& out) const {
    out["skins"] = skins.size();
    out["ballHolders"] = ballHolders.size();
    out["selected"] = Prefs().GetString(StoredKeys::kSelected, "default");
}

// ---------------------------------------------------------------- coins

void CoinDisplay::Awake() {
    moneyText = Handle<ui::Text>(GetComponent<ui::Text>());
    const int money = GameManager::Instance() ? GameManager::Instance()->wallet.money : 0;
    UpdateMoney(money);
}

void CoinDisplay::OnEnable() {
    // The listener captures a handle instead of the raw pointer, so a call that finds the display
    // gone does nothing.
    Handle<CoinDisplay> self(this);
    token_ = GameManager::OnMoneyChange.Add([self](int m) {
        if (CoinDisplay* c = self.Get()) c->UpdateMoney(m);
    });
}

void CoinDisplay::OnDisable() { GameManager::OnMoneyChange.Remove(token_); }

void CoinDisplay::UpdateMoney(int money) {
    if (ui::Text* t = moneyText.Get()) t->text = std::to_string(money) + "$";
}

}  // namespace sandsmash
