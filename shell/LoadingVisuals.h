// The moving parts of the loading panel, all on unscaled time (the panel plays
// whatever the game's time scale):
//   TextWave     a word whose letters pop in one after another when it is
//                enabled, then bob in a wave, followed by cycling dots (the
//                loader's animated text).
//   PercentRing  a ring gauge that follows the number of a sibling "NN%" label.
//   SandRain     soft grains of sand drifting down behind the panel's content.
#pragma once

#include <string>
#include <vector>

#include "common/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace sandsmash {

namespace ui {
class Text;
class Image;
class RectTransform;
}  // namespace ui

class TextWave : public Component {
public:
    std::string word = "LOADING";
    int fontSize = 84;
    Rgba color = Rgba::White();
    float letterSpacing = 8;       // UI units between letters
    float popSeconds = 0.09f;      // delay from one letter's pop-in to the next
    float waveHeight = 26;         // UI units
    float wavePeriod = 1.1f;       // seconds for one wave to run through

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    const char* TypeName() const override { return "TextWave"; }

private:
    struct Glyph {
        Handle<ui::RectTransform> rect;
        float x = 0;
    };
    std::vector<Glyph> glyphs_;
    Handle<ui::Text> dots_;
    double startedAt_ = 0;
};

class PercentRing : public Component {
public:
    Handle<ui::Text> label;   // "NN%"
    Handle<ui::Image> fill;   // radial fill

    void LateUpdate() override;
    const char* TypeName() const override { return "PercentRing"; }

private:
    float shown_ = 0;
};

class SandRain : public Component {
public:
    int grains = 36;
    std::vector<Rgba> palette;   // empty: warm sand tones

    void Awake() override;
    void Update() override;
    const char* TypeName() const override { return "SandRain"; }

private:
    struct Grain {
        Handle<ui::RectTransform> rect;
        float x, y, speed, sway, phase, size;
    };
    std::vector<Grain> grains_;
};

}  // namespace sandsmash
