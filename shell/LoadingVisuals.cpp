/*
 * Animates the loading panel by computing positions and scales from the unscaled clock. TextWave
 * and SandRain create their child elements once in Awake, keep handles to them and place them anew
 * in every Update, skipping elements that are gone. Neither adds up movement from frame to frame,
 * so a long frame causes a jump but no drift. PercentRing is the exception: it carries its shown
 * value over and eases it toward the label.
 */
#include "shell/LoadingVisuals.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/ui/UiBuilder.h"

namespace sandsmash {

namespace {

// Overshooting ease for pop-ins: 0 -> 1 with a small bounce past 1.
float EaseOutBack(float t) {
    // The clamp holds a letter at scale 0 before its turn and at 1 afterwards. In between the
    // curve peaks near 1.1 at about t = 0.58 before settling.
    t = std::clamp(t, 0.0f, 1.0f);
    const float c1 = 1.70158f, c3 = c1 + 1;
    float u = t - 1;
    return 1 + c3 * u * u * u + c1 * u * u;
}

}  // namespace

// ---------------------------------------------------------------- TextWave

void TextWave::Awake() {
    // One text per letter so each can move on its own; laid out from measured widths.
    float total = 0;
    std::vector<float> widths;
    for (char ch : word) {
        ui::Text* t = ui::CreateText(gameObject(), std::string("Letter_") + ch, std::string(1, ch), fontSize, color);
        t->fontStyle = FontStyle::Bold;
        t->wrap = false;
        t->shadow = true;
        t->shadowOffset = {0, -6};
        float w = std::max(t->preferredSize().x, fontSize * 0.55f);
        t->rect().Size(w + 4, fontSize * 1.4f);
        widths.push_back(w);
        total += w + letterSpacing;
        glyphs_.push_back({t->GetComponent<ui::RectTransform>(), 0});
    }
    float dotsWidth = fontSize * 1.3f;
    total += dotsWidth;
    // Letters and dots are centred as one block. Widths 60 and 70 with spacing 8 and font size 100
    // total 68 + 78 + 130 = 276, so x starts at -138, the letters are centred at -108 and -35, and
    // the dots box ends at 138.
    float x = -total * 0.5f;
    for (size_t i = 0; i < glyphs_.size(); ++i) {
        glyphs_[i].x = x + widths[i] * 0.5f;
        x += widths[i] + letterSpacing;
    }
    // Left-aligned in a box of fixed width, so a changing number of dots moves nothing else.
    ui::Text* dots = ui::CreateText(gameObject(), "Dots", "", fontSize, color, ui::TextAnchor::MiddleLeft);
    dots->fontStyle = FontStyle::Bold;
    dots->wrap = false;
    dots->shadow = true;
    dots->rect().Size(dotsWidth, fontSize * 1.4f).Pos(x + dotsWidth * 0.5f, 0);
    dots_ = dots;
}

void TextWave::OnEnable() {
    // Each enable replays the pop-in from the first letter.
    startedAt_ = Time::unscaledTime();
    Update();  // the first frame already shows the start of the pop-in
}

void TextWave::Update() {
    float t = static_cast<float>(Time::unscaledTime() - startedAt_);
    const float twoPi = 6.2831853f;
    for (size_t i = 0; i < glyphs_.size(); ++i) {
        ui::RectTransform* r = glyphs_[i].rect.Get();
        if (!r) continue;
        // Negative until this letter's turn. With a delay of 0.09 s the fourth letter starts at
        // 0.27 s and is full size at 0.62 s.
        float local = t - static_cast<float>(i) * popSeconds;
        float pop = EaseOutBack(local / 0.35f);
        // The wave starts once the letter is in; each letter lags the one before.
        float phase = (t - static_cast<float>(i) * 0.12f) / wavePeriod;
        // Cutting off the sine's negative half makes a letter hop, then rest for half a period.
        // The square below sharpens the hop: a sine of 0.5 lifts it 26 * 0.25 = 6.5 units.
        float wave = local > 0.35f ? std::max(0.0f, std::sin(twoPi * phase)) : 0.0f;
        r->Pos(glyphs_[i].x, waveHeight * wave * wave);
        r->transform().localScale = {pop, pop, 1};
    }
    if (ui::Text* d = dots_.Get()) {
        float after = t - static_cast<float>(glyphs_.size()) * popSeconds;
        // No dots until every letter has had its start, then one, two, three and over again, 0.35
        // s each: after = 0.8 gives 1 + 2 % 3 = 3 dots, after = 1.1 gives 1 + 3 % 3 = 1.
        int n = after < 0 ? 0 : 1 + static_cast<int>(after / 0.35f) % 3;
        d->text = std::string(static_cast<size_t>(n), '.');
    }
}

// ---------------------------------------------------------------- PercentRing

void PercentRing::LateUpdate() {
    ui::Text* l = label.Get();
    ui::Image* f = fill.Get();
    if (!l || !f) return;
    // atoi stops at the percent sign, and text without a leading number counts as 0.
    float target = std::clamp(static_cast<float>(std::atoi(l->text.c_str())) / 100.0f, 0.0f, 1.0f);
    // Going from 0.9 to a label of 10% drops by more than half and restarts at 0; a smaller drop
    // eases back down.
    if (target < shown_ - 0.5f) shown_ = 0;  // a new load starts from the bottom
    // Ease toward the label so coarse progress steps still sweep smoothly.
    float k = 1 - std::exp(-12 * Time::unscaledDeltaTime());
    // The exponential makes the speed independent of the frame rate: k is about 0.18 at 60 frames
    // a second, and two such steps cover as much as one at 30.
    shown_ += (target - shown_) * k;
    f->fillAmount = shown_;
}

// ---------------------------------------------------------------- SandRain

void SandRain::Awake() {
    if (palette.empty())
        palette = {Rgba::Hex(0xFFD27A), Rgba::Hex(0xFFB45C), Rgba::Hex(0xF4A259), Rgba::Hex(0xFFE9B0),
                   Rgba::Hex(0xFFFFFF, 0.8f)};
    // Its own fixed source: the decoration never shifts the game's random draws.
    RandomSource random(0x5a4d);
    for (int i = 0; i < grains; ++i) {
        Grain g;
        // The fixed seed gives the same grains on every run; adding or reordering a draw changes
        // all that follow.
        g.size = random.Range(10.0f, 26.0f);
        g.x = random.Range(0.0f, 1.0f);
        g.y = random.Range(0.0f, 1.0f);
        g.speed = random.Range(0.035f, 0.09f);
        g.sway = random.Range(6.0f, 22.0f);
        g.phase = random.Range(0.0f, 6.28f);
        Rgba c = palette[static_cast<size_t>(random.Range(0, static_cast<int>(palette.size())))];
        c.a *= random.Range(0.35f, 0.85f);
        ui::Image* img = ui::CreateImage(gameObject(), "Grain", c, g.size * 0.3f);
        img->raycastTarget = false;
        img->rect().Size(g.size, g.size);
        g.rect = img->GetComponent<ui::RectTransform>();
        grains_.push_back(g);
    }
    Update();
}

void SandRain::Update() {
    auto* own = GetComponent<ui::RectTransform>();
    if (!own) return;
    Vec2 size = own->size();
    float t = static_cast<float>(Time::unscaledTime());
    for (auto& g : grains_) {
        ui::RectTransform* r = g.rect.Get();
        if (!r) continue;
        // fmod keeps the sign, so a grain past the bottom comes out negative and is moved to the
        // top: 0.2 - 0.05 * 10 = -0.3 becomes 0.7.
        float y = std::fmod(g.y - g.speed * t, 1.0f);
        if (y < 0) y += 1;
        float x = g.x * size.x + g.sway * std::sin(t * 1.3f + g.phase);
        r->anchorMin = r->anchorMax = {0, 0};
        // Maps 0..1 to 30 units below the panel up to 30 above it, so the wrap happens outside its
        // edges.
        r->anchoredPosition = {x, y * (size.y + 60) - 30};
        // The factor 57 turns the phase from radians into rough degrees; large and small grains
        // spin in opposite directions.
        r->transform().localRotation = Quat::Euler(0, 0, (t * 40 + g.phase * 57) * (g.size > 18 ? 1.0f : -1.0f));
    }
}

}  // namespace sandsmash
