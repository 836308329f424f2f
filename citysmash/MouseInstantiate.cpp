/*
 * Runs the city-smash scene through the preference store: Start shows the area saved there, and
 * CitySmash saves another and reloads the scene so that the next Start picks it up. Update turns a
 * press outside the UI into a throw of the active projectile, one reused object. SelectProjectile
 * moves through the projectile list on a stored counter until it reaches its limit, after which
 * CompleteMethod must reset it. Every way out of the scene goes through Leave.
 */
#include "citysmash/MouseInstantiate.h"

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/PreferenceStore.h"
#include "engine/fracture/Breakable.h"
#include "engine/input/Input.h"
#include "engine/physics3d/Physics3D.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiBuilder.h"
#include "shell/AnalyticsManager.h"
#include "gamekit/RewardedOffer.h"
#include "shell/SceneLoader.h"

namespace sandsmash {

void MouseInstantiate::Start() {
    if (GameObject* p = activeProjectile.Get()) p->SetActive(true);
    const int stored = Prefs().GetInt(kAreaKey, 0);
    int area = stored;
    if (area < 0 || area >= static_cast<int>(Area.size())) {
        // An old install or a hand-edited store: show the first area rather than nothing.
        Log::Warning("MouseInstantiate: stored CityArea %d is not one of the %d areas; showing area 0", stored,
                     static_cast<int>(Area.size()));
        area = 0;
    }
    // The range is tested again because an empty list leaves area at 0, which is still out of
    // range. activeArea_ then stays -1, as it does when the handle at that index is empty.
    if (area < static_cast<int>(Area.size()))
        if (GameObject* a = Area[area].Get()) {
            a->SetActive(true);
            activeArea_ = area;
        }
    AnalyticsManager::Event(kScreen, "city_smash_gameplay_started", "city_smash_gameplay_started");
}

void MouseInstantiate::Update() {
    const int touches = Input::touchCount();
    if (!(Input::GetMouseButtonDown(0) || touches > 0) || !activeProjectile.Get()) return;
    const ui::EventSystem& events = ui::EventSystem::current();
    // Touch is tested first, so a frame with both a finger and a click throws only once.
    if (touches > 0) {
        // A tap on a button has both the finger and the default pointer over the UI.
        if (events.IsPointerOverGameObject(Input::GetTouch(0).fingerId) && events.IsPointerOverGameObject()) return;
        Throw(Input::mousePosition());
    } else {
        if (events.IsPointerOverGameObject()) return;
        Throw(Input::mousePosition());
    }
}

void MouseInstantiate::Throw(Vec2 screenPoint) {
    Camera* cam = Camera::main();
    GameObject* projectile = activeProjectile.Get();
    if (!cam || !projectile) return;
    const Ray ray = cam->ScreenPointToRay(screenPoint);
    auto* body = projectile->GetComponent<Rigidbody>();
    if (!body) return;
    projectile->SetActive(true);
    projectile->transform.SetPosition(ray.origin);
    projectile->transform.SetRotation(Quat::Identity());
    // The velocity is replaced, not added to, so a finger held down relaunches the body at the
    // same speed each frame. With speed 7, direction (0, 0, -1) gives (0, 0, -7).
    body->SetVelocity(ray.direction * speed);
    body->WakeUp();
}

// The argument is ignored; the stored counter alone picks the next projectile.
void MouseInstantiate::SelectProjectile(int) {
    PreferenceStore& prefs = Prefs();
    const int counter = prefs.GetInt(kCounterKey, 0);
    // Counters 0 to 3 may still step, storing 1 to 4. At 4 the panel opens and both the counter
    // and the projectile stay as they are.
    if (counter > 3) {
        if (GameObject* panel = WatchAdToSelect.Get()) panel->SetActive(true);
        return;
    }
    if (GameObject* p = activeProjectile.Get()) p->SetActive(false);
    const int next = counter + 1;
    prefs.SetInt(kCounterKey, next);
    // Past the end of the list the handle becomes empty, and Update then ignores presses.
    activeProjectile = next < static_cast<int>(Projectiles.size()) ? Projectiles[next] : Handle<GameObject>();
    if (AudioSource* click = ClickSound.Get()) click->Play();
    if (GameObject* p = activeProjectile.Get()) p->SetActive(true);
}

void MouseInstantiate::WatchAdToSelectNext() {
    kit::OfferRewardedVideo(ui::Call(this, [](MouseInstantiate& m) { m.CompleteMethod(); }),
                            "MouseInstantiate: no rewarded-ad controller is running; the video cannot be shown");
}

void MouseInstantiate::CompleteMethod() {
    // Only the counter and the panel change here; the current projectile stays active. The next
    // SelectProjectile call stores 1 and takes Projectiles[1].
    Prefs().SetInt(kCounterKey, 0);
    if (GameObject* panel = WatchAdToSelect.Get()) panel->SetActive(false);
}

void MouseInstantiate::CitySmash(int number) {
    // Must be stored before leaving, since the reloaded scene reads it in Start. The number is not
    // checked here; Start does the range check.
    Prefs().SetInt(kAreaKey, number);
    Leave(SceneName::CitySmash);
}

void MouseInstantiate::ResetGame() { Leave(SceneName::CitySmash); }

void MouseInstantiate::Home() { Leave(SceneName::MainMenu); }

void MouseInstantiate::Leave(SceneName next) {
    if (SceneLoader* loader = SceneLoader::SCENELOADER.Get()) {
        loader->LoadNext(next);
    } else if (Engine* engine = Engine::Current()) {
        // Opened without the entry scene (a test or --scene run): load directly.
        Log::Warning("MouseInstantiate: no scene loader is running; loading %s directly", ToString(next));
        engine->LoadSceneAsync(ToString(next));
    }
    AnalyticsManager::Event(kScreen, "city_smash_gameplay_finished", "city_smash_gameplay_finished");
}

void MouseInstantiate::DumpFields(nlohmann::json& out) const {
    out["speed"] = speed;
    out["Area"] = Area.size();
    out["activeArea"] = activeArea_;
    const GameObject* p = activeProjectile.Get();
    out["activeProjectile"] = p ? p->name : "";
    out["Projectiles"] = Projectiles.size();
    out["PlanetCounter"] = Prefs().GetInt(kCounterKey, 0);
    const GameObject* panel = WatchAdToSelect.Get();
    out["WatchAdToSelect"] = panel && panel->activeSelf();
    out["intactBuildings"] = fracture::Breakable::IntactCount();
    out["livePieces"] = fracture::Breakable::PieceCount();
}

void CitySmashEnableDisable::OnSelectAttack(int number) {
    // Everything goes off first, so a number outside the list, such as -1, leaves all of them off.
    for (const Handle<GameObject>& h : AllAtacks)
        if (GameObject* go = h.Get()) go->SetActive(false);
    if (number >= 0 && number < static_cast<int>(AllAtacks.size()))
        if (GameObject* go = AllAtacks[number].Get()) go->SetActive(true);
}

}  // namespace sandsmash
