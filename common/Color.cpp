/*
 * Samples colour gradients and smooth value curves from keys placed along a time axis. The SetKeys
 * methods sort by time, and the evaluators rely on that order when they scan for the two keys
 * around t. Outside the keyed range the nearest end key's value is held. A gradient looks up
 * colour and alpha separately, so the two lists may differ in length and times.
 */
#include "common/Color.h"

namespace sandsmash {

ColorGradient::ColorGradient(std::vector<ColorKey> colors, std::vector<AlphaKey> alphas,
                             GradientMode m)
    : mode(m) {
    SetKeys(std::move(colors), std::move(alphas));
}

void ColorGradient::SetKeys(std::vector<ColorKey> colors, std::vector<AlphaKey> alphas) {
    colorKeys_ = std::move(colors);
    alphaKeys_ = std::move(alphas);
    // The sort is stable, so keys that share a time keep the order they were given in.
    std::stable_sort(colorKeys_.begin(), colorKeys_.end(),
                     [](const ColorKey& a, const ColorKey& b) { return a.time < b.time; });
    std::stable_sort(alphaKeys_.begin(), alphaKeys_.end(),
                     [](const AlphaKey& a, const AlphaKey& b) { return a.time < b.time; });
}

namespace {

// Index of the first key whose time is >= t, or size when none.
template <class Key>
size_t FirstAtOrAfter(const std::vector<Key>& keys, float t) {
    size_t i = 0;
    while (i < keys.size() && keys[i].time < t) ++i;
    return i;
}

// Needs at least one key, since front() and back() are read unchecked; Evaluate tests for that.
// With keys at 0.2 and 0.6, t = 0.3 gives i = 1 and w = 0.1 / 0.4 = 0.25.
template <class Key, class Get, class Mix>
auto EvaluateKeys(const std::vector<Key>& keys, float t, GradientMode mode, Get get, Mix mix) {
    size_t i = FirstAtOrAfter(keys, t);
    if (i == 0) return get(keys.front());
    if (i == keys.size()) return get(keys.back());
    // Fixed mode takes the key at or after t, so a key's value covers the stretch leading up to
    // it.
    if (mode == GradientMode::Fixed) return get(keys[i]);
    const Key& a = keys[i - 1];
    const Key& b = keys[i];
    float span = b.time - a.time;
    float w = span > 0 ? (t - a.time) / span : 1.0f;
    return mix(get(a), get(b), w);
}

}  // namespace

Rgba ColorGradient::Evaluate(float t) const {
    Rgba c = Rgba::White();
    if (!colorKeys_.empty()) {
        c = EvaluateKeys(
            colorKeys_, t, mode, [](const ColorKey& k) { return k.color; },
            [](Rgba a, Rgba b, float w) { return Rgba::Lerp(a, b, w); });
    }
    float alpha = 1.0f;
    if (!alphaKeys_.empty()) {
        alpha = EvaluateKeys(
            alphaKeys_, t, mode, [](const AlphaKey& k) { return k.alpha; },
            [](float a, float b, float w) { return a + (b - a) * w; });
    }
    // Alpha comes only from the alpha keys, or is 1 without them; any alpha in a colour key is
    // overwritten.
    c.a = alpha;
    return c;
}

ValueCurve::ValueCurve(std::vector<CurveKey> keys) { SetKeys(std::move(keys)); }

void ValueCurve::SetKeys(std::vector<CurveKey> keys) {
    keys_ = std::move(keys);
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const CurveKey& a, const CurveKey& b) { return a.time < b.time; });
}

float ValueCurve::Evaluate(float t) const {
    if (keys_.empty()) return 0.0f;
    if (t <= keys_.front().time) return keys_.front().value;
    if (t >= keys_.back().time) return keys_.back().value;
    // The end checks above leave t strictly between the first and last times, so the scan stops at
    // the last key at the latest.
    size_t i = 1;
    while (keys_[i].time < t) ++i;
    const CurveKey& a = keys_[i - 1];
    const CurveKey& b = keys_[i];
    float dt = b.time - a.time;
    if (dt <= 0) return b.value;
    float s = (t - a.time) / dt;
    float s2 = s * s, s3 = s2 * s;
    // Cubic Hermite weights. Slopes are per unit of time, so they are scaled by dt below. Going
    // from 0 to 1 over dt = 1, with out slope 2 and in slope 0, s = 0.5 gives 0.125 * 2 + 0.5 =
    // 0.75.
    float h00 = 2 * s3 - 3 * s2 + 1;
    float h10 = s3 - 2 * s2 + s;
    float h01 = -2 * s3 + 3 * s2;
    float h11 = s3 - s2;
    return h00 * a.value + h10 * dt * a.outSlope + h01 * b.value + h11 * dt * b.inSlope;
}

ValueCurve ValueCurve::Linear() { return ValueCurve({{0, 0, 0, 1}, {1, 1, 1, 0}}); }
ValueCurve ValueCurve::EaseOut() { return ValueCurve({{0, 0, 0, 2}, {1, 1, 0, 0}}); }

}  // namespace sandsmash
