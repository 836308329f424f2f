/*
 * Builds animation controllers through chained calls and plays them on a game object. Each frame
 * Step advances the state's clock, takes the first transition that passes, or else applies the
 * current state's tweens. Entering a state resolves its targets and start values into lists that
 * run parallel to its tweens, and Apply depends on those lists. Property values of every kind
 * travel as an Rgba between Read, Mix and Write. Parameters are all held as floats and are loaded
 * from the controller on first use, which has to happen before the default state is entered.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace sandsmash {

// ---------------------------------------------------------------- easing

float EaseValue(Ease ease, float t) {
    // Apply passes raw progress, which is negative during a delay and above 1 after the end. This
    // clamp is what holds the start and end values there.
    t = std::clamp(t, 0.0f, 1.0f);
    constexpr float c1 = 1.70158f, c3 = c1 + 1;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: return 1 - std::pow(1 - t, 3.0f);
        case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
        // The Back curves leave the 0..1 range on purpose: at t = 0.5 InBack gives about -0.088
        // and OutBack about 1.088.
        case Ease::InBack: return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack: return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
        // Four parabolas joined end to end; each branch shifts t to the middle of its own arc. For
        // t = 0.5 the second branch applies: t becomes -0.0455 and the result is 0.0156 + 0.75 =
        // 0.7656.
        case Ease::OutBounce: {
            constexpr float n1 = 7.5625f, d1 = 2.75f;
            if (t < 1 / d1) return n1 * t * t;
            if (t < 2 / d1) {
                t -= 1.5f / d1;
                return n1 * t * t + 0.75f;
            }
            if (t < 2.5f / d1) {
                t -= 2.25f / d1;
                return n1 * t * t + 0.9375f;
            }
            t -= 2.625f / d1;
            return n1 * t * t + 0.984375f;
        }
        case Ease::OutElastic: {
            // Returns the ends exactly, because the formula would give about 1.0005 at t = 1 and
            // the tween would stop slightly off its target.
            if (t <= 0 || t >= 1) return t;
            constexpr float c4 = 2 * 3.14159265f / 3;
            return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * c4) + 1;
        }
    }
    return t;
}

// ---------------------------------------------------------------- states

float AnimState::length() const {
    // Driven tweens have no end in time and are left out, so a state made only of them has length
    // 0. A tween with delay 0.1 and duration 0.35 next to one lasting 0.2 gives 0.45.
    float len = 0;
    for (const Tween& t : tweens)
        if (t.drivenBy.empty()) len = std::max(len, t.delay + t.duration);
    return len;
}

AnimState& AnimState::Add(Tween t) {
    tweens.push_back(std::move(t));
    return *this;
}

namespace {
// Channels a property doesn't use are 0 at both ends, so they stay 0 through Mix, and Write
// ignores them.
Rgba V(Vec3 v) { return {v.x, v.y, v.z, 0}; }
Rgba S(float v) { return {v, 0, 0, 0}; }
}  // namespace

AnimState& AnimState::Move(const std::string& target, Vec3 from, Vec3 to, float duration, Ease ease, float delay) {
    return Add({target, TweenProperty::Position, V(from), V(to), delay, duration, ease});
}
AnimState& AnimState::MoveFromCurrent(const std::string& target, Vec3 to, float duration, Ease ease, float delay) {
    // The target value only fills the from slot here; Enter replaces it with the value it reads
    // from the object, because fromCurrent is set.
    Tween t{target, TweenProperty::Position, V(to), V(to), delay, duration, ease};
    t.fromCurrent = true;
    return Add(t);
}
AnimState& AnimState::Scale(const std::string& target, Vec3 from, Vec3 to, float duration, Ease ease, float delay) {
    return Add({target, TweenProperty::Scale, V(from), V(to), delay, duration, ease});
}
AnimState& AnimState::Fade(const std::string& target, float from, float to, float duration, Ease ease, float delay) {
    return Add({target, TweenProperty::Alpha, S(from), S(to), delay, duration, ease});
}
AnimState& AnimState::Fill(const std::string& target, float from, float to, float duration, Ease ease, float delay) {
    return Add({target, TweenProperty::FillAmount, S(from), S(to), delay, duration, ease});
}
AnimState& AnimState::Rotate(const std::string& target, float from, float to, float duration, Ease ease, float delay) {
    return Add({target, TweenProperty::RotationZ, S(from), S(to), delay, duration, ease});
}
AnimState& AnimState::Tint(const std::string& target, Rgba from, Rgba to, float duration, Ease ease, float delay) {
    return Add({target, TweenProperty::Color, from, to, delay, duration, ease});
}
AnimState& AnimState::SetActive(const std::string& target, bool active, float atTime) {
    // With duration 0 the progress jumps from 0 to 1 at atTime. Until then the opposite value is
    // written, so activating at 0.5 keeps the target inactive for the first half second of the
    // state.
    return Add({target, TweenProperty::Active, S(active ? 0.0f : 1.0f), S(active ? 1.0f : 0.0f), atTime, 0, Ease::Linear});
}
AnimState& AnimState::DrivenBy(const std::string& parameter, TweenProperty property, const std::string& target,
                               Rgba from, Rgba to) {
    // Delay and duration stay 0 because Apply takes the progress of a driven tween from the
    // parameter alone.
    Tween t{target, property, from, to, 0, 0, Ease::Linear};
    t.drivenBy = parameter;
    return Add(t);
}

Transition& Transition::When(const std::string& parameter, Condition::Mode mode, float threshold) {
    conditions.push_back({parameter, mode, threshold});
    return *this;
}

AnimatorController& AnimatorController::Bool(const std::string& n, bool v) {
    parameters.push_back({n, ParamType::Bool, v ? 1.0f : 0.0f});
    return *this;
}
AnimatorController& AnimatorController::Float(const std::string& n, float v) {
    parameters.push_back({n, ParamType::Float, v});
    return *this;
}
AnimatorController& AnimatorController::Int(const std::string& n, int v) {
    // Floats represent whole numbers exactly only up to 16777216, so larger values may be rounded.
    parameters.push_back({n, ParamType::Int, static_cast<float>(v)});
    return *this;
}
AnimatorController& AnimatorController::Trigger(const std::string& n) {
    parameters.push_back({n, ParamType::Trigger, 0});
    return *this;
}
// The returned reference points into the states vector, and adding another state may move its
// elements. Finish the chain on one state before adding the next.
AnimState& AnimatorController::AddState(const std::string& stateName, bool loop) {
    states.push_back({});
    states.back().name = stateName;
    states.back().loop = loop;
    if (defaultState.empty()) defaultState = stateName;
    return states.back();
}
// As with AddState, the reference is good only until the next transition is added. The order of
// adding is also the priority in which Step tries them.
Transition& AnimatorController::AddTransition(const std::string& from, const std::string& to) {
    transitions.push_back({});
    transitions.back().from = from;
    transitions.back().to = to;
    return transitions.back();
}
// Searches in order, so with duplicate names the first state wins. The pointer stays usable only
// while the states vector isn't changed.
const AnimState* AnimatorController::FindState(const std::string& n) const {
    for (const auto& s : states)
        if (s.name == n) return &s;
    return nullptr;
}
const AnimatorController::Parameter* AnimatorController::FindParameter(const std::string& n) const {
    for (const auto& p : parameters)
        if (p.name == n) return &p;
    return nullptr;
}

// ---------------------------------------------------------------- properties

namespace {

// Looks up components in the same order as Write, so a start value comes from the very field the
// tween will change. An object without a suitable component yields a neutral default.
Rgba Read(GameObject& go, TweenProperty p) {
    switch (p) {
        case TweenProperty::Position:
            if (auto* rt = go.GetComponent<ui::RectTransform>()) return {rt->anchoredPosition.x, rt->anchoredPosition.y, 0, 0};
            return V(go.transform.localPosition);
        case TweenProperty::Scale: return V(go.transform.localScale);
        case TweenProperty::Alpha:
            if (auto* cg = go.GetComponent<ui::CanvasGroup>()) return S(cg->alpha);
            if (auto* g = go.GetComponent<ui::Graphic>()) return S(g->color.a);
            if (auto* sr = go.GetComponent<SpriteRenderer>()) return S(sr->color.a);
            if (auto* tm = go.GetComponent<TextMesh>()) return S(tm->color.a);
            return S(1);
        case TweenProperty::FillAmount:
            if (auto* img = go.GetComponent<ui::Image>()) return S(img->fillAmount);
            return S(0);
        case TweenProperty::RotationZ: {
            const Quat& q = go.transform.localRotation;
            // Extracts the angle about z in degrees, within -180..180, so a rotation set as 270
            // reads back as -90.
            return S(std::atan2(2 * (q.w * q.z + q.x * q.y), 1 - 2 * (q.y * q.y + q.z * q.z)) * 180 / 3.14159265f);
        }
        case TweenProperty::Color:
            if (auto* g = go.GetComponent<ui::Graphic>()) return g->color;
            if (auto* sr = go.GetComponent<SpriteRenderer>()) return sr->color;
            if (auto* tm = go.GetComponent<TextMesh>()) return tm->color;
            return Rgba::White();
        case TweenProperty::Active: return S(go.activeSelf() ? 1.0f : 0.0f);
    }
    return {};
}

// Does nothing for alpha, fill amount or colour if the object has no component that carries them.
void Write(GameObject& go, TweenProperty p, Rgba v) {
    switch (p) {
        case TweenProperty::Position:
            if (auto* rt = go.GetComponent<ui::RectTransform>())
                rt->anchoredPosition = {v.r, v.g};
            else
                go.transform.localPosition = {v.r, v.g, v.b};
            break;
        case TweenProperty::Scale: go.transform.localScale = {v.r, v.g, v.b}; break;
        case TweenProperty::Alpha:
            if (auto* cg = go.GetComponent<ui::CanvasGroup>())
                cg->alpha = v.r;
            else if (auto* g = go.GetComponent<ui::Graphic>())
                g->color.a = v.r;
            else if (auto* sr = go.GetComponent<SpriteRenderer>())
                sr->color.a = v.r;
            else if (auto* tm = go.GetComponent<TextMesh>())
                tm->color.a = v.r;
            break;
        case TweenProperty::FillAmount:
            if (auto* img = go.GetComponent<ui::Image>()) img->fillAmount = v.r;
            break;
        // Replaces the whole local rotation, so any tilt about x or y is lost.
        case TweenProperty::RotationZ: go.transform.localRotation = Quat::Euler(0, 0, v.r); break;
        case TweenProperty::Color:
            if (auto* g = go.GetComponent<ui::Graphic>())
                g->color = v;
            else if (auto* sr = go.GetComponent<SpriteRenderer>())
                sr->color = v;
            else if (auto* tm = go.GetComponent<TextMesh>())
                tm->color = v;
            break;
        case TweenProperty::Active: go.SetActive(v.r > 0.5f); break;
    }
}

// Unlike Rgba::Lerp this doesn't clamp t, so overshooting easings work: moving from -2000 to 0 at
// an eased 1.0877 gives about 175.
Rgba Mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace

// ---------------------------------------------------------------- Animator

float* Animator::Param(const std::string& name, bool warn) const {
    // The map is mutable, which lets this const method return a writable pointer. It stays valid
    // until EnsureInitialised refills the map.
    auto it = params_.find(name);
    if (it != params_.end()) return &it->second;
    // Remembers the names already reported, so a lookup repeated every frame logs only once per
    // animator.
    if (warn && std::find(warned_.begin(), warned_.end(), name) == warned_.end()) {
        warned_.push_back(name);
        Log::Warning("Parameter '%s' does not exist.", name.c_str());
    }
    return nullptr;
}

void Animator::EnsureInitialised() {
    // Waits until a controller is assigned and then runs once. Setters, Play and Step all call it,
    // so they work before Awake. A controller assigned after that neither reloads the parameters
    // nor enters its default state.
    if (initialised_ || !controller) return;
    // Set before Enter, which can switch objects on or off, so that a call back into this animator
    // from there doesn't start initialising again.
    initialised_ = true;
    params_.clear();
    // Must come before Enter, whose Apply already reads parameters for driven tweens.
    for (const auto& p : controller->parameters) params_[p.name] = p.defaultValue;
    if (!controller->defaultState.empty()) Enter(controller->defaultState, 0);
}

void Animator::Awake() { EnsureInitialised(); }

void Animator::SetBool(const std::string& n, bool v) {
    EnsureInitialised();
    if (float* p = Param(n, true)) *p = v ? 1.0f : 0.0f;
}
bool Animator::GetBool(const std::string& n) const {
    // The getters are const and don't initialise, so before the parameters are loaded they return
    // the zero value and log the warning.
    float* p = Param(n, true);
    return p && *p != 0;
}
void Animator::SetFloat(const std::string& n, float v) {
    EnsureInitialised();
    if (float* p = Param(n, true)) *p = v;
}
float Animator::GetFloat(const std::string& n) const {
    float* p = Param(n, true);
    return p ? *p : 0;
}
void Animator::SetInteger(const std::string& n, int v) {
    EnsureInitialised();
    if (float* p = Param(n, true)) *p = static_cast<float>(v);
}
int Animator::GetInteger(const std::string& n) const {
    float* p = Param(n, true);
    // The cast drops the fraction, so a stored 2.9 reads as 2.
    return p ? static_cast<int>(*p) : 0;
}
void Animator::SetTrigger(const std::string& n) {
    EnsureInitialised();
    // Stays at 1 until a transition that names it is taken or ResetTrigger is called; Play doesn't
    // clear it.
    if (float* p = Param(n, true)) *p = 1;
}
void Animator::ResetTrigger(const std::string& n) {
    EnsureInitialised();
    if (float* p = Param(n, true)) *p = 0;
}

void Animator::Play(const std::string& stateName, float normalizedTime) {
    EnsureInitialised();
    const AnimState* s = controller ? controller->FindState(stateName) : nullptr;
    if (!s) {
        Log::Warning("Animator.GotoState: State could not be found: %s", stateName.c_str());
        return;
    }
    // Converts the fraction to seconds of the state's length, delays included: 0.5 of a 0.45 s
    // state starts at 0.225 s.
    Enter(stateName, std::clamp(normalizedTime, 0.0f, 1.0f) * s->length());
}

bool Animator::stateFinished() const {
    const AnimState* s = controller ? controller->FindState(state_) : nullptr;
    // An unknown state counts as finished, while a looping one never does.
    return !s || (!s->loop && time_ >= s->length());
}

// Requires a controller, which callers check first. An unknown name still becomes the current
// state, but nothing is applied, and transitions from that name can still leave it.
void Animator::Enter(const std::string& stateName, float time) {
    state_ = stateName;
    time_ = time;
    settled_ = false;
    const AnimState* s = controller->FindState(stateName);
    targets_.clear();
    starts_.clear();
    lastActive_.clear();
    if (!s) return;
    for (const Tween& t : s->tweens) {
        GameObject* go = t.target.empty() ? gameObject() : gameObject()->FindChild(t.target);
        if (!go) Log::Warning("Animator on %s: no child '%s' for state %s", name().c_str(), t.target.c_str(), stateName.c_str());
        // Stored even when null, so that the index keeps matching the tween.
        targets_.emplace_back(go);
        // All start values are read before Apply writes anything, so one tween's first write can't
        // disturb another's starting point.
        starts_.push_back(go && t.fromCurrent ? Read(*go, t.property) : t.from);
        // -1 matches neither on nor off, so the first Apply always writes the active flag.
        lastActive_.push_back(-1);
    }
    // Writes the state's first values at once rather than at the next Step.
    Apply(true);
}

// With no conditions and no exit time this passes immediately. A condition on an unknown parameter
// fails, even with IfNot.
bool Animator::Check(const Transition& t) const {
    if (t.hasExitTime && !stateFinished()) return false;
    for (const Condition& c : t.conditions) {
        auto it = params_.find(c.parameter);
        if (it == params_.end()) return false;
        float v = it->second;
        bool ok = false;
        switch (c.mode) {
            case Condition::If: ok = v != 0; break;
            case Condition::IfNot: ok = v == 0; break;
            case Condition::Greater: ok = v > c.threshold; break;
            case Condition::Less: ok = v < c.threshold; break;
            case Condition::Equals: ok = v == c.threshold; break;
            case Condition::NotEqual: ok = v != c.threshold; break;
        }
        if (!ok) return false;
    }
    return true;
}

void Animator::Apply(bool force) {
    const AnimState* s = controller ? controller->FindState(state_) : nullptr;
    if (!s) return;
    float len = s->length();
    bool done = !s->loop && time_ >= len;
    // A tween added to the state after it was entered has no entry in targets_ and is skipped
    // until the next Enter.
    for (size_t i = 0; i < s->tweens.size() && i < targets_.size(); ++i) {
        const Tween& t = s->tweens[i];
        GameObject* go = targets_[i].Get();
        if (!go) continue;
        float p;
        // Driven tweens ignore both the clock and settled_, so they follow their parameter for as
        // long as the state lasts. A missing parameter counts as 0.
        if (!t.drivenBy.empty()) {
            auto it = params_.find(t.drivenBy);
            p = std::clamp(it == params_.end() ? 0.0f : it->second, 0.0f, 1.0f);
        } else {
            if (settled_ && !force) continue;
            float local = time_;
            // Wraps the clock: 1.2 s in a 0.5 s loop becomes 0.2. The length check matters because
            // fmod by 0 gives NaN.
            if (s->loop && len > 0) local = std::fmod(time_, len);
            // A delay of 0.1 and duration of 0.4 at 0.3 s give 0.5. Zero duration becomes a step
            // at the delay instead of a division by zero.
            p = t.duration > 0 ? (local - t.delay) / t.duration : (local >= t.delay ? 1.0f : 0.0f);
        }
        Rgba v = Mix(starts_[i], t.to, EaseValue(t.ease, p));
        if (t.property == TweenProperty::Active) {
            int a = v.r > 0.5f ? 1 : 0;
            if (a == lastActive_[i]) continue;  // switching every frame would rerun enable hooks
            lastActive_[i] = a;
        }
        Write(*go, t.property, v);
    }
    // Set only after the loop, so the end values are written once before timed tweens stop and the
    // properties are free for other code.
    if (done) settled_ = true;
}

void Animator::Step(float dt) {
    EnsureInitialised();
    if (!controller) return;
    time_ += dt * speed * (controller->FindState(state_) ? controller->FindState(state_)->speed : 1.0f);
    for (const Transition& t : controller->transitions) {
        // "Any State" skips the state already playing; otherwise a condition that stays true would
        // restart it on every step.
        bool fromHere = t.from == state_ || (t.from == "Any State" && t.to != state_);
        if (!fromHere || !Check(t)) continue;
        for (const Condition& c : t.conditions) {
            const auto* p = controller->FindParameter(c.parameter);
            // Triggers are cleared only when the transition is really taken, so one whose other
            // conditions fail remains pending.
            if (p && p->type == AnimatorController::ParamType::Trigger) params_[c.parameter] = 0;  // consumed
        }
        // At most one transition runs per step, and the new state starts at 0 without any leftover
        // time.
        Enter(t.to, 0);
        return;
    }
    Apply(false);
}

void Animator::LateUpdate() {
    Step(updateMode == UpdateMode::UnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
}

void Animator::DumpFields(nlohmann::json& out) const {
    out["state"] = state_;
    if (!controller) return;
    nlohmann::json p = nlohmann::json::object();
    for (const auto& def : controller->parameters) {
        auto it = params_.find(def.name);
        // Before initialisation the map is empty, so the defaults are reported without logging a
        // warning.
        float v = it == params_.end() ? def.defaultValue : it->second;
        if (def.type == AnimatorController::ParamType::Float)
            p[def.name] = v;
        else if (def.type == AnimatorController::ParamType::Int)
            p[def.name] = static_cast<int>(v);
        else
            p[def.name] = v != 0;
    }
    out["parameters"] = p;
}

}  // namespace sandsmash
