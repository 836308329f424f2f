/*
 * Turns presses and touches into damage on a planet built of separate parts that can burn away. A
 * press on a part places the target marker and asks the controller for a launch; the projectile
 * takes its speed and target from the controller when enabled and reports the parts it enters
 * through RemovePlannatPart. The beam is shorter: a touch casts one ray and burns the part it
 * meets at once. Two flags on the controller decide which weapon answers, and IsProjectileExist is
 * the single launch slot, taken by ShootFire and given back by the projectile's timeout or
 * release.
 */
#include "planetsmash/Weapons.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/fx/DissolveEffect.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Mesh.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "planetsmash/SelectionStore.h"
#include "shell/SceneLoader.h"

namespace sandsmash {

namespace {

void SetActive(const Handle<GameObject>& h, bool active) {
    if (GameObject* go = h.Get()) go->SetActive(active);
}

MagicFireProjectileKosmar* Controller() { return MagicFireProjectileKosmar::FIREPROJECTILEKosmar.Get(); }

// A planet part is an object with a mesh collider and a dissolve effect: it
// burns away and can no longer be hit.
bool BurnPart(GameObject* go) {
    // Returns true just for objects that have both components, so callers can use the result to
    // tell a planet part from anything else a ray may meet. Nothing is changed when it returns
    // false.
    if (!go) return false;
    auto* collider = go->GetComponent<MeshCollider>();
    auto* burn = go->GetComponent<fx::DissolveEffect>();
    if (!collider || !burn) return false;
    burn->Trigger();
    collider->SetEnabled(false);
    return true;
}

// The ray of the main camera: from its position along its forward.
bool CameraRay(RaycastHit& hit, float maxDistance) {
    Camera* cam = Camera::main();
    if (!cam) return false;
    return Physics3D::Raycast(cam->transform().position(), cam->transform().forward(), hit, maxDistance);
}

}  // namespace

// Uses the half-angle form: the cross product gives the axis scaled by the sine, and 1 + cosine
// goes in w, so normalizing yields half the angle. For vectors 90 degrees apart the cross has
// length 1 and w is 1, which normalizes to about 0.707 each, the sine and cosine of 45 degrees.
Quat FromToRotation(Vec3 from, Vec3 to) {
    const Vec3 a = from.Normalized(), b = to.Normalized();
    const float d = Vec3::Dot(a, b);
    if (d > 0.999999f) return Quat::Identity();
    // For opposite vectors both the cross product and 1 + d shrink to zero, which leaves no axis
    // to normalize. Any axis perpendicular to `a` will do for the half turn; the second cross
    // product covers the case where `a` itself lies along Right.
    if (d < -0.999999f) {
        Vec3 axis = Vec3::Cross(Vec3::Right(), a);
        if (axis.SqrLength() < 1e-6f) axis = Vec3::Cross(Vec3::Up(), a);
        return Quat::AngleAxis(180, axis);
    }
    const Vec3 c = Vec3::Cross(a, b);
    return Quat{c.x, c.y, c.z, 1 + d}.Normalized();
}

Quat LookRotation(Vec3 forward, Vec3 up) {
    if (forward.SqrLength() < 1e-12f) return Quat::Identity();
    const Quat toForward = FromToRotation(Vec3::Forward(), forward);
    // Then roll about the forward so the up axis is as near `up` as it can be.
    const Vec3 f = forward.Normalized();
    // The part of `up` that is perpendicular to the forward. If almost nothing is left, `up` is
    // parallel to the forward and no roll is better than another, so the first rotation is
    // returned as it is.
    Vec3 wantUp = up - f * Vec3::Dot(up, f);
    if (wantUp.SqrLength() < 1e-10f) return toForward;
    wantUp = wantUp.Normalized();
    const Vec3 haveUp = toForward * Vec3::Up();
    // Rounding can push the dot product of two unit vectors just outside -1 to 1, where acos gives
    // NaN; the clamp prevents that.
    const float cosA = std::clamp(Vec3::Dot(haveUp, wantUp), -1.0f, 1.0f);
    float angle = std::acos(cosA) * 180.0f / 3.14159265f;
    // acos gives an angle without a sign. Both up vectors are perpendicular to f, so their cross
    // product lies along f or against it, and that tells which way to roll.
    if (Vec3::Dot(Vec3::Cross(haveUp, wantUp), f) < 0) angle = -angle;
    return (Quat::AngleAxis(angle, f) * toForward).Normalized();
}

// ---------------------------------------------------------------- MagicFireProjectileKosmar

void MagicFireProjectileKosmar::Awake() {
    // The first live instance keeps the handle. OnDestroy clears it only if it still points to
    // this object, so removing a second instance leaves the first one reachable.
    if (!FIREPROJECTILEKosmar.Get()) FIREPROJECTILEKosmar = this;
    SetActive(SelectedImage, false);
}

void MagicFireProjectileKosmar::OnDestroy() {
    if (FIREPROJECTILEKosmar.Get() == this) FIREPROJECTILEKosmar.Reset();
}

// Integer division drops the odd part: 120 and 121 parts both give "61 %". With no parts the
// result is "1 %", so this text can't reach zero and RemovePlannatPart writes "0 %" itself on
// collapse.
std::string MagicFireProjectileKosmar::PercentageText(int parts) { return std::to_string(parts / 2 + 1) + " %"; }

void MagicFireProjectileKosmar::Start() {
    IsProjectileExist = false;
    IsLaserSelected = false;
    IsProjectileSelected = false;
    currentProjectile = 0;
    int p = Prefs().GetInt(kCurrentSelectedPlayerKey);
    if (p < 0 || p >= int(PlannetMat.size())) {
        // A stale or edited store must not pick a material that is not there.
        Log::Error("Stored planet %d is not one of the %zu planets; showing planet 0", p, PlannetMat.size());
        p = 0;
    }
    // The range check above falls back to 0, which is still out of range when there are no
    // materials at all, hence this test. The parts share one material object rather than getting a
    // copy each.
    if (!PlannetMat.empty())
        for (const auto& h : Parts)
            if (GameObject* go = h.Get())
                if (auto* mr = go->GetComponent<MeshRenderer>()) mr->material = PlannetMat[size_t(p)];
    SetActive(Plannet, true);
    if (ui::Text* t = ShowPercentage.Get()) t->text = PercentageText(int(PlannetParts.size()));
}

void MagicFireProjectileKosmar::HighlightSelected() {
    GameObject* frame = SelectedImage.Get();
    if (!frame) return;
    frame->SetActive(true);
    // The frame rides on the pressed button, so it stays over it whatever the layout does.
    GameObject* selected = ui::EventSystem::current().currentSelectedGameObject();
    // The frame can't be made a child of itself, and with nothing selected it stays where it was
    // last put, though visible.
    if (!selected || selected == frame) return;
    frame->SetParent(selected, false);
    if (auto* r = frame->GetComponent<ui::RectTransform>()) r->Stretch(-12);
}

// Only arms the weapon; the launch comes later from a press on a part. The index is not checked
// here but in ShootFire, so a bad number shows up as a log entry at launch time.
void MagicFireProjectileKosmar::ShootProjectile(int number) {
    IsLaserSelected = false;
    IsProjectileSelected = true;
    currentProjectile = number;
    HighlightSelected();
}

Vec3 MagicFireProjectileKosmar::SpawnPoint() const {
    const int i = Random::Range(0, int(spawnPosition.size()));
    // The empty test comes before the index is used, so without launch points the result is the
    // zero vector. A launch point that no longer exists gives the same.
    const GameObject* go = spawnPosition.empty() ? nullptr : spawnPosition[size_t(i)].Get();
    return go ? go->transform.position() : Vec3{};
}

Quat MagicFireProjectileKosmar::SpawnRotation() const {
    const int i = Random::Range(0, int(spawnPosition.size()));
    const GameObject* go = spawnPosition.empty() ? nullptr : spawnPosition[size_t(i)].Get();
    return go ? go->transform.rotation() : Quat{};
}

void MagicFireProjectileKosmar::ShootFire() {
    // One projectile at a time: while the slot is taken a call does nothing. PlanetPartPress
    // relies on this and hands such a press to NextShot instead.
    if (IsProjectileExist || !IsProjectileSelected || IsLaserSelected) return;
    // The ray goes along the camera's forward, not toward the pressed part. With no main camera,
    // or nothing within 1000 units ahead, there is no launch and the slot stays free.
    if (!CameraRay(hit, 1000)) return;
    if (currentProjectile < 0 || currentProjectile >= int(projectiles.size())) {
        Log::Error("No projectile %d (%zu kinds); nothing is launched", currentProjectile, projectiles.size());
        return;
    }
    GameObject* projectile = projectiles[size_t(currentProjectile)].Get();
    if (!projectile) return;
    // Position and rotation come from two launch points drawn one after the other.
    const Vec3 position = SpawnPoint();
    projectile->transform.SetPosition(position);
    projectile->transform.SetRotation(SpawnRotation());
    projectile->SetActive(true);
    // Takes the slot. From here on MagicProjectileScript has to clear the flag, or no further
    // projectile can be launched.
    IsProjectileExist = true;
    impactNormal = hit.normal;
}

// Called after a part has been burnt, by projectile and beam alike. It hides the part's first
// child, drops the part from the count and refreshes the text. A null part, or one not in the
// list, leaves the count as it is but still runs the text and collapse steps.
void MagicFireProjectileKosmar::RemovePlannatPart(GameObject* part) {
    if (part && !part->children().empty()) part->children().front()->SetActive(false);
    const Handle<GameObject> h = part ? part->handle() : Handle<GameObject>();
    if (part) PlannetParts.erase(std::remove(PlannetParts.begin(), PlannetParts.end(), h), PlannetParts.end());
    const int n = static_cast<int>(PlannetParts.size());
    ui::Text* text = ShowPercentage.Get();
    if (text) text->text = PercentageText(n);
    // Both sides are whole-number halves, so the limit falls exactly at 60: 60 parts give 30 < 30,
    // which is false, and 59 give 29 < 30, which collapses the planet.
    if (n / 2 < kCollapseBelow / 2) {
        SetActive(BigExplosion, true);
        // BurnPart doesn't touch PlannetParts, so the list can be walked safely here. The entries
        // stay in it, which is why the text is set by hand below instead of being worked out from
        // the count.
        for (const auto& p : PlannetParts) BurnPart(p.Get());
        if (text) text->text = "0 %";
    }
}

// The projectile copies _Speed when it is enabled, so a change made during a flight counts from
// the next launch.
void MagicFireProjectileKosmar::OnSliderChange() {
    if (ui::Slider* s = val.Get()) _Speed = s->value();
}

void MagicFireProjectileKosmar::GoToCharSelection() {
    if (SceneLoader* loader = SceneLoader::SCENELOADER.Get()) loader->LoadNext(SceneName::CharacterSelectionKosmarSmash);
}

void MagicFireProjectileKosmar::DumpFields(nlohmann::json& out) const {
    out["PlannetParts"] = PlannetParts.size();
    const ui::Text* t = ShowPercentage.Get();
    out["ShowPercentage"] = t ? t->text : "";
    out["IsLaserSelected"] = IsLaserSelected;
    out["IsProjectileSelected"] = IsProjectileSelected;
    out["IsProjectileExist"] = IsProjectileExist;
    out["currentProjectile"] = currentProjectile;
    out["_Speed"] = _Speed;
}

// ---------------------------------------------------------------- MoveTowardPoint

void MoveTowardPoint::Update() {
    const GameObject* t = target.Get();
    if (!t) return;
    const Vec3 here = transform().position(), there = t->transform.position();
    const Vec3 d = there - here;
    const float dist = d.Length(), step = speed * Time::deltaTime();
    // Landing exactly on the target when the step would reach it prevents overshoot. With 10 units
    // to go and a step of 2 the object moves by a fifth of the way. The tiny-distance test avoids
    // dividing by zero when the step is 0 as well.
    transform().SetPosition(dist <= step || dist < 1e-6f ? there : here + d * (step / dist));
}

// ---------------------------------------------------------------- MagicProjectileScript

void MagicProjectileScript::OnEnable() {
    MagicFireProjectileKosmar* c = Controller();
    auto* move = GetComponent<MoveTowardPoint>();
    if (!move) move = gameObject()->AddComponent<MoveTowardPoint>();
    if (!gameObject()->children().empty()) gameObject()->children().front()->SetActive(true);
    if (c) {
        move->speed = c->_Speed;
        move->target = c->Plannets;
        impactNormal = c->impactNormal;
    }
    // Gives the slot back when the projectile hits nothing. The callback holds a handle rather
    // than `this`, so it does nothing if the projectile is gone by then.
    Invoke("Timeout", kTimeoutSeconds, [self = handle<MagicProjectileScript>()] {
        MagicProjectileScript* p = self.Get();
        if (!p) return;
        if (MagicFireProjectileKosmar* ctl = Controller()) ctl->IsProjectileExist = false;
        p->gameObject()->SetActive(false);
    });
}

void MagicProjectileScript::OnDisable() {
    // A timeout left from this flight must not cut the next one short.
    CancelInvoke("Timeout");
    if (const MagicFireProjectileKosmar* c = Controller()) {
        transform().SetPosition(c->SpawnPoint());
        transform().SetRotation(c->SpawnRotation());
    }
}

void MagicProjectileScript::Update() {
    // Gravity is kept off so that it doesn't pull the projectile away from the straight path set
    // by MoveTowardPoint.
    if (auto* rb = GetComponent<Rigidbody>()) rb->SetUseGravity(false);
}

void MagicProjectileScript::OnTriggerEnter(Collider& other) {
    GameObject* part = other.gameObject();
    // The same test as in BurnPart, made first so that entering some other trigger shows no impact
    // effect and starts no release.
    if (!part || !part->GetComponent<MeshCollider>() || !part->GetComponent<fx::DissolveEffect>()) return;
    MagicFireProjectileKosmar* c = Controller();
    if (GameObject* fx = impactParticle.Get()) {
        fx->transform.SetPosition(transform().position());
        // Turns the effect so that its up axis stands along the impact normal.
        fx->transform.SetRotation(FromToRotation(Vec3::Up(), impactNormal));
        fx->SetActive(true);
    }
    BurnPart(part);
    if (c) {
        c->RemovePlannatPart(part);
        SetActive(c->HitEffect, true);
        SetActive(c->HitScatterParticle, true);
    }
    StartRoutine(HideHitEffect());
    Invoke("HideImpact", 2, [fx = impactParticle] { SetActive(fx, false); });
    StartRoutine(Release());
}

Routine MagicProjectileScript::HideHitEffect() {
    co_await Wait(1);
    // The controller is looked up again after the wait, because it may have been destroyed in the
    // meantime.
    if (MagicFireProjectileKosmar* c = Controller()) SetActive(c->HitEffect, false);
}

Routine MagicProjectileScript::Release() {
    // The first child disappears at once, while the object stays active for the length of the wait
    // and keeps the slot taken. Only after that can the next shot start.
    if (!gameObject()->children().empty()) gameObject()->children().front()->SetActive(false);
    co_await Wait(kReleaseAfterHitSeconds);
    if (MagicFireProjectileKosmar* c = Controller()) c->IsProjectileExist = false;
    gameObject()->SetActive(false);
}

void MagicProjectileScript::DumpFields(nlohmann::json& out) const {
    out["impactNormal"] = {impactNormal.x, impactNormal.y, impactNormal.z};
}

// ---------------------------------------------------------------- PlanetPartPress

void PlanetPartPress::OnMouseDown() {
    MagicFireProjectileKosmar* c = Controller();
    if (!c || c->IsLaserSelected) return;
    // The marker has to be in place before ShootFire, as it is what the launched projectile flies
    // toward.
    if (GameObject* marker = c->Plannets.Get()) {
        marker->transform.SetPosition(transform().position());
        marker->transform.SetRotation(transform().rotation());
    }
    // Read before ShootFire, which sets IsProjectileExist itself. Read afterwards, a press that
    // had just launched a projectile would also be queued as a second shot.
    const bool inFlight = c->IsProjectileExist && c->IsProjectileSelected;
    c->ShootFire();
    if (inFlight)
        if (NextShot* next = NextShot::instance.Get()) next->part = gameObject();
}

// ---------------------------------------------------------------- NextShot

void NextShot::Awake() {
    if (!instance.Get()) instance = this;
}

void NextShot::OnDestroy() {
    if (instance.Get() == this) instance.Reset();
}

void NextShot::Update() {
    GameObject* p = part.Get();
    MagicFireProjectileKosmar* c = Controller();
    if (!p || !c) return;
    if (!c->IsProjectileSelected || c->IsLaserSelected) {
        part.Reset();
        return;
    }
    if (c->IsProjectileExist) return;
    // Cleared before the launch, so a shot that ShootFire turns down is dropped and not tried
    // again every frame. The pointer p was taken earlier and still serves below.
    part.Reset();
    if (GameObject* marker = c->Plannets.Get()) {
        marker->transform.SetPosition(p->transform.position());
        marker->transform.SetRotation(p->transform.rotation());
    }
    c->ShootFire();
}

// ---------------------------------------------------------------- OnCollistionHit

void OnCollistionHit::OnEnable() { SetActive(projectileParticle, true); }

void OnCollistionHit::OnCollisionEnter(const Collision&) {
    GameObject* fx = impactParticle.Get();
    if (!fx) return;
    fx->transform.SetPosition(transform().position());
    fx->transform.SetRotation(FromToRotation(Vec3::Up(), impactNormal));
    fx->SetActive(true);
    Invoke("HideImpact", 2, [h = impactParticle] { SetActive(h, false); });
}

// ---------------------------------------------------------------- MagicBeamScriptKosmar

void MagicBeamScriptKosmar::Awake() {
    if (!BEAMKosmar.Get()) BEAMKosmar = this;
}

void MagicBeamScriptKosmar::OnDestroy() {
    if (BEAMKosmar.Get() == this) BEAMKosmar.Reset();
}

void MagicBeamScriptKosmar::ShowName() {
    ui::Text* t = textBeamName.Get();
    if (!t || currentBeam < 0 || currentBeam >= int(beamLines.size())) return;
    if (const GameObject* go = beamLines[size_t(currentBeam)].Get()) t->text = go->name;
}

void MagicBeamScriptKosmar::Start() {
    const Engine* e = Engine::Current();
    // Outside the scene named here the beam has controls of its own, so its name and both sliders
    // are filled from the current values.
    if (e && e->activeScene().name != ToString(SceneName::GamePlayKosmarSmash)) {
        ShowName();
        if (ui::Slider* s = endOffSetSlider.Get()) s->SetValue(beamEndOffset);
        if (ui::Slider* s = scrollSpeedSlider.Get()) s->SetValue(textureScrollSpeed);
    }
    currentBeam = 0;
}

void MagicBeamScriptKosmar::Update() {
    const MagicFireProjectileKosmar* c = Controller();
    // Exactly one finger must be down; with two or more, touches are ignored and a beam already on
    // stays as it is.
    if (!c || !c->IsLaserSelected || c->IsProjectileSelected || Input::touchCount() != 1) return;
    const Touch t = Input::GetTouch(0);
    auto& es = ui::EventSystem::current();
    // A finger that has just lifted is no longer "down" to the UI: ask what lies under it.
    const bool overUi = es.IsPointerOverGameObject(t.fingerId) ||
                        ((t.phase == TouchPhase::Ended || t.phase == TouchPhase::Began) && es.Pick(t.position));
    if (overUi) return;
    if (t.phase == TouchPhase::Began) OnMouseDownClick();
    else if (t.phase == TouchPhase::Ended) OnMouseUpClick();
}

void MagicBeamScriptKosmar::OnButtonDown(int number) {
    if (MagicFireProjectileKosmar* c = Controller()) {
        c->IsLaserSelected = true;
        c->IsProjectileSelected = false;
        currentBeam = number;
        c->HighlightSelected();
    } else {
        currentBeam = number;
    }
}

void MagicBeamScriptKosmar::OnMouseDownClick() {
    const size_t i = size_t(currentBeam);
    // The three lists run in parallel, so the index must be valid in each of them. A negative
    // number turns into a huge size_t, but the first test stops it before it is used.
    if (currentBeam < 0 || i >= beamLines.size() || i >= beamStarts.size() || i >= beamEnds.size()) {
        Log::Error("No beam %d (%zu kinds); the beam stays off", currentBeam, beamLines.size());
        return;
    }
    beamStart = beamStarts[i];
    beamEnd = beamEnds[i];
    beam = beamLines[i];
    for (const Handle<GameObject>* h : {&beamStart, &beamEnd, &beam})
        if (GameObject* go = h->Get()) {
            go->transform.SetPosition({});
            go->transform.SetRotation({});
        }
    SetActive(beamStart, true);
    SetActive(beamEnd, true);
    SetActive(beam, true);
    GameObject* b = beam.Get();
    line = b ? b->GetComponent<LineRenderer>() : nullptr;
    StartRoutine(LasetStart());
    const MagicFireProjectileKosmar* c = Controller();
    if (const GameObject* aim = c ? c->LaserBeamEnd.Get() : nullptr) {
        const Vec3 own = transform().position();
        ShootBeamInDir(own, aim->transform.position() - own);
    }
}

// Casts the ray, burns what it meets and then lays out the visible beam. OnMouseDownClick must
// have set the handles before; those left empty are skipped, but the ray still does its damage.
void MagicBeamScriptKosmar::ShootBeamInDir(Vec3 start, Vec3 dir) {
    LineRenderer* l = line.Get();
    if (l) {
        l->SetPositionCount(2);
        l->SetPosition(0, start);
    }
    if (GameObject* s = beamStart.Get()) s->transform.SetPosition(start);
    RaycastHit rayHit;
    Vec3 end;
    if (Physics3D::Raycast(start, dir, rayHit)) {
        // Stops short of the surface: a hit 10 units away with an offset of 1 puts the end at 9.
        end = rayHit.point - dir.Normalized() * beamEndOffset;
        GameObject* part = rayHit.gameObject();
        // BurnPart comes first and filters, so hitting other objects leaves the count of parts
        // alone.
        if (BurnPart(part))
            if (MagicFireProjectileKosmar* c = Controller()) c->RemovePlannatPart(part);
    } else {
        end = transform().position() + dir * 100;
    }
    const MagicFireProjectileKosmar* c = Controller();
    const GameObject* aim = c ? c->LaserBeamEnd.Get() : nullptr;
    // With an aim point the line and end marker go there, whatever the ray hit; `end` is then used
    // just for the texture length below.
    const Vec3 aimPos = aim ? aim->transform.position() : end;
    if (GameObject* e = beamEnd.Get()) e->transform.SetPosition(aimPos);
    if (l) l->SetPosition(1, aimPos);
    GameObject* s = beamStart.Get();
    GameObject* e = beamEnd.Get();
    if (s && e) {
        s->transform.SetRotation(LookRotation(e->transform.position() - s->transform.position()));
        e->transform.SetRotation(LookRotation(s->transform.position() - e->transform.position()));
    }
    if (l && l->material) {
        const float distance = Vec3::Distance(start, end);
        // Repeats the texture by length so it isn't stretched: a distance of 12 with a length
        // scale of 3 gives 4 repeats. A scale of 0 falls back to one repeat.
        l->material->mainTextureScale = {textureLengthScale != 0 ? distance / textureLengthScale : 1, 1};
        l->material->mainTextureOffset.x -= Time::deltaTime() * textureScrollSpeed;
    }
}

// A check every half second while the beam is on. One routine that loops is
// the same chain as one that starts its successor and ends, without a call
// of itself (which never nested: each waits before the next starts).
Routine MagicBeamScriptKosmar::LasetStart() {
    // The loop has no exit of its own; it runs until OnMouseUpClick stops the routines.
    for (;;) {
        RaycastHit h;
        if (CameraRay(h, 1000))
            if (MagicFireProjectileKosmar* c = Controller()) SetActive(c->HitScatterParticle, true);
        co_await Wait(0.5);
    }
}

void MagicBeamScriptKosmar::OnMouseUpClick() {
    // An empty handle means no beam has been switched on yet. The handles are kept afterwards, so
    // calling this twice does no harm.
    if (!beamStart.Get()) return;
    SetActive(beamStart, false);
    SetActive(beamEnd, false);
    SetActive(beam, false);
    StopAllRoutines();
}

void MagicBeamScriptKosmar::OnButtonUp() {
    if (!beamStart.Get()) return;
    OnMouseUpClick();
    if (MagicFireProjectileKosmar* c = Controller()) SetActive(c->BeamEndPosition, false);
}

void MagicBeamScriptKosmar::nextBeam() {
    // Wraps from the last beam to 0. With an empty list this stays at 0 while previousBeam gives
    // -1; ShowName and OnMouseDownClick both reject such an index.
    currentBeam = currentBeam < int(beamLines.size()) - 1 ? currentBeam + 1 : 0;
    ShowName();
}

void MagicBeamScriptKosmar::previousBeam() {
    currentBeam = currentBeam <= 0 ? int(beamLines.size()) - 1 : currentBeam - 1;
    ShowName();
}

void MagicBeamScriptKosmar::UpdateEndOffset() {
    if (ui::Slider* s = endOffSetSlider.Get()) beamEndOffset = s->value();
}

void MagicBeamScriptKosmar::UpdateScrollSpeed() {
    if (ui::Slider* s = scrollSpeedSlider.Get()) textureScrollSpeed = s->value();
}

void MagicBeamScriptKosmar::DumpFields(nlohmann::json& out) const {
    out["currentBeam"] = currentBeam;
    out["beamOn"] = beam.Get() && beam.Get()->activeSelf();
    out["beamEndOffset"] = beamEndOffset;
    out["textureScrollSpeed"] = textureScrollSpeed;
}

}  // namespace sandsmash
