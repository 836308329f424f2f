/*
 * Runs the planet-smash screen's buttons, weapon tabs, video unlocks and the turning of objects.
 * The components find one another through static handles, which are checked before use, so a
 * missing partner skips a step instead of crashing. An unlock travels through fields on the
 * manager: the lock overlay writes its key and its object there, the offer panel opens, and
 * CompleteMethod2 reads both fields once the reward arrives.
 */
#include "planetsmash/GamePlay.h"

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PreferenceStore.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/services/OsServices.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/Selectable.h"
#include "planetsmash/Weapons.h"
#include "shell/AnalyticsManager.h"
#include "gamekit/RewardedOffer.h"
#include "shell/SceneLoader.h"

namespace sandsmash {

namespace {

// An unset handle, or one whose object is gone, is skipped, so callers pass handles without
// testing them.
void SetActive(const Handle<GameObject>& h, bool active) {
    if (GameObject* go = h.Get()) go->SetActive(active);
}

}  // namespace

// ---------------------------------------------------------------- GamePlayManagers

void GamePlayManagers::Awake() {
    // The first live manager keeps the handle; a second one leaves it alone.
    if (!GAMEMANAGERKosmar.Get()) GAMEMANAGERKosmar = this;
}

void GamePlayManagers::OnDestroy() {
    // Tested because a second, unregistered manager may be destroyed while the first still runs.
    if (GAMEMANAGERKosmar.Get() == this) GAMEMANAGERKosmar.Reset();
}

void GamePlayManagers::Start() {
    AnalyticsManager::Event("kosmarsmash_gameplay", "kosmarsmash_gameplay_started", "kosmarsmash_gameplay_started");
}

void GamePlayManagers::PlayClick() {
    if (AudioSource* sfx = ButtonSFX.Get()) sfx->Play();
}

void GamePlayManagers::ShowPurcaseProjectileButton() { SetActive(RewardedVideoShowPanel, true); }

void GamePlayManagers::ShowRewardedAd() {
    // The weapon is not bound here: CompleteMethod2 reads PlayerPrefProjectile and
    // RewardedProjectile when the reward runs, so it unlocks whatever they hold then.
    kit::OfferRewardedVideo(ui::Call(this, [](GamePlayManagers& g) { g.CompleteMethod2(); }),
                            "No rewarded-ad controller is running; the weapon stays locked");
}

void GamePlayManagers::CompleteMethod2() {
    SetActive(InternectConnectPanel, false);
    SetActive(RewardedVideoShowPanel, false);
    SetActive(RewardedProjectile, false);
    // RewardedAdUnlockProjectile::OnEnable tests this value against 0, so storing 2 keeps the
    // overlay hidden when its tab is opened again.
    Prefs().SetInt(PlayerPrefProjectile, 2);
}

void GamePlayManagers::Leave(SceneName scene) {
    if (SceneLoader* loader = SceneLoader::SCENELOADER.Get()) loader->LoadNext(scene);
    else Log::Error("No scene loader is running; cannot open %s", ToString(scene));
    Caching::ClearCache();
    AnalyticsManager::Event("kosmarsmash_gameplay", "kosmarsmash_gameplay_finished", "kosmarsmash_gameplay_finished");
}

void GamePlayManagers::HomeKosmar() { Leave(SceneName::MainMenu); }
void GamePlayManagers::RestartKosmar() { Leave(SceneName::GamePlayKosmarSmash); }
void GamePlayManagers::ResetPlannetKosmar() { Leave(SceneName::GamePlayKosmarSmash); }
void GamePlayManagers::ClearCacheGameKosmar() { Caching::ClearCache(); }

void GamePlayManagers::DumpFields(nlohmann::json& out) const {
    out["PlayerPrefProjectile"] = PlayerPrefProjectile;
    // Stays -1 when no panel is open; with several open, the highest index is reported.
    int open = -1;
    for (size_t i = 0; i < Attacks.size(); ++i)
        if (const GameObject* a = Attacks[i].Get(); a && a->activeSelf()) open = int(i);
    out["openAttack"] = open;
}

// ---------------------------------------------------------------- ProjectsEnableDisable

void ProjectsEnableDisable::Start() {
    if (auto* b = GetComponent<ui::Button>())
        b->onClick.AddListener([self = handle<ProjectsEnableDisable>()] {
            if (ProjectsEnableDisable* p = self.Get()) p->OnClick();
        });
}

void ProjectsEnableDisable::OnClick() {
    GamePlayManagers* g = GamePlayManagers::GAMEMANAGERKosmar.Get();
    if (g) {
        g->PlayClick();
        // Bounded by the list as well as by kAttackCount, so a shorter list is not overrun.
        for (int i = 0; i < kAttackCount && i < int(g->Attacks.size()); ++i) SetActive(g->Attacks[size_t(i)], false);
    }
    MagicFireProjectileKosmar* c = MagicFireProjectileKosmar::FIREPROJECTILEKosmar.Get();
    if (c) SetActive(c->SelectedImage, false);
    const int n = static_cast<int>(AttackNumber);
    if (g && n >= 0 && n < int(g->Attacks.size())) SetActive(g->Attacks[size_t(n)], true);
    // The beam tab (value 5) leaves the chosen weapon as it is; the other eight drop the selection
    // and release the beam.
    if (AttackNumber == Attack::Attack6) return;
    if (c) {
        c->IsLaserSelected = false;
        c->IsProjectileSelected = false;
    }
    if (MagicBeamScriptKosmar* beam = MagicBeamScriptKosmar::BEAMKosmar.Get()) beam->OnButtonUp();
}

void ProjectsEnableDisable::DumpFields(nlohmann::json& out) const { out["AttackNumber"] = static_cast<int>(AttackNumber); }

// ---------------------------------------------------------------- RewardedAdUnlockProjectile

void RewardedAdUnlockProjectile::OnEnable() {
    GameObject* parent = gameObject()->parent();
    const auto* picture = parent ? parent->GetComponent<ui::Image>() : nullptr;
    // The key comes from the parent's sprite, so the parent must have its picture before this
    // runs.
    name = picture && picture->sprite && picture->sprite->image ? picture->sprite->image->name : "";
    if (!GetComponent<ui::Image>()) return;
    if (Prefs().GetInt(name) == 0) {
        if (auto* b = GetComponent<ui::Button>())
            b->onClick.AddListener([self = handle<RewardedAdUnlockProjectile>()] {
                if (RewardedAdUnlockProjectile* r = self.Get()) r->ShowPanel();
            });
    } else {
        gameObject()->SetActive(false);
    }
}

void RewardedAdUnlockProjectile::ShowPanel() {
    GamePlayManagers* g = GamePlayManagers::GAMEMANAGERKosmar.Get();
    if (!g) return;
    // The overlay just clicked is the one the UI holds as selected.
    GameObject* selected = ui::EventSystem::current().currentSelectedGameObject();
    auto* overlay = selected ? selected->GetComponent<RewardedAdUnlockProjectile>() : nullptr;
    // The selection may be empty or some other control; then this overlay's own key and object are
    // used.
    if (!overlay) overlay = this;
    g->PlayerPrefProjectile = overlay->name;
    g->RewardedProjectile = overlay->gameObject();
    g->ShowPurcaseProjectileButton();
    g->PlayClick();
}

void RewardedAdUnlockProjectile::DumpFields(nlohmann::json& out) const { out["name"] = name; }

// ---------------------------------------------------------------- motion

void RotateWithFingerKosmar::OnMouseDrag() {
    Camera* c = Camera::main();
    if (!c) return;
    const float dx = Input::GetAxis("Mouse X"), dy = Input::GetAxis("Mouse Y");
    // Both axes are taken from the camera's view before either turn. With the camera's up at (0,
    // 1, 0) and v at (0, 0, 10), right is (10, 0, 0) and up is (0, 100, 0). The new turn is
    // multiplied on the left, so it acts in world space however the object already stands. An axis
    // shrinks to zero when v is parallel to the camera's up, and its turn is then skipped.
    const Vec3 v = transform().position() - c->transform().position();
    const Vec3 right = Vec3::Cross(c->transform().up(), v);
    const Vec3 up = Vec3::Cross(v, right);
    Transform& t = transform();
    if (up.SqrLength() > 1e-12f) t.SetRotation((Quat::AngleAxis(-(dx * rotSpeed), up) * t.rotation()).Normalized());
    if (right.SqrLength() > 1e-12f) t.SetRotation((Quat::AngleAxis(dy * rotSpeed, right) * t.rotation()).Normalized());
}

void RotateWithTouch::Update() {
    if (Input::touchCount() != 1) return;
    const Touch t = Input::GetTouch(0);
    if (t.phase != TouchPhase::Moved) return;
    Transform& tr = transform();
    // Multiplied on the right, so it turns about the object's own up axis. Frame time is left out
    // because deltaPosition is already one frame's movement.
    tr.localRotation = (tr.localRotation * Quat::AngleAxis(t.deltaPosition.x * speed, Vec3::Up())).Normalized();
}

void LookToward::Update() {
    const GameObject* target = Target.Get();
    if (!target) return;
    const Vec3 d = target->transform.position() - transform().position();
    // At zero distance there is no direction to face, so the rotation stays.
    if (d.SqrLength() > 1e-12f) transform().SetRotation(LookRotation(d));
}

}  // namespace sandsmash
