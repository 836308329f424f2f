/*
 * Makes the ball skins, the sand texture and the sounds of the sand-ball levels in code, from
 * shapes, noise and sine waves. The private helpers build one mesh, icon or sample buffer each,
 * and the public functions at the end wrap the results. Each public function builds its result on
 * the first call and keeps it in a static, so later calls hand out the same object and a change
 * made through one pointer shows for every holder. The noise comes from fixed seeds, so grains and
 * sounds do not draw on the game's shared random numbers.
 */
#include "sandball/SandBallAssets.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/Synth.h"
#include "engine/core/Random.h"
#include "engine/render/Image.h"
#include "engine/render/Mesh.h"
#include "engine/render/Primitives.h"
#include "engine/render/Shapes.h"

namespace sandsmash::SandBallAssets {

namespace {

constexpr float kPi = 3.14159265358979f;

// A mesh from triangles given as corner triples, flat-shaded (each face its own vertices).
struct FlatBuilder {
    std::vector<Vec3> v;
    std::vector<int> t;
    void Tri(Vec3 a, Vec3 b, Vec3 c) {
        int i = static_cast<int>(v.size());
        v.insert(v.end(), {a, b, c});
        t.insert(t.end(), {i, i + 1, i + 2});
    }
    // Splits along the a-c diagonal, so the corners must follow the outline in order; given
    // crosswise, the two triangles would overlap.
    void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
        Tri(a, b, c);
        Tri(a, c, d);
    }
    std::shared_ptr<Mesh> Build(const char* name) {
        auto m = std::make_shared<Mesh>();
        m->name = name;
        m->SetVertices(v);
        m->SetTriangles(t);
        // Normals and bounds are worked out from the vertices and triangles, so they come after
        // both are set.
        m->RecalculateNormals();
        m->RecalculateBounds();
        return m;
    }
};

// A five-pointed star, extruded along z.
std::shared_ptr<Mesh> StarMesh() {
    FlatBuilder b;
    const int points = 5;
    const float ro = 0.56f, ri = 0.25f, h = 0.2f;
    std::vector<Vec2> rim;
    for (int i = 0; i < points * 2; ++i) {
        // Starts at the top and steps 36 degrees, with even points on the outer radius and odd
        // ones on the inner. The 0.04 shift down centres the star by height: its tip is at 0.52
        // and its lowest points near -0.49.
        float a = kPi / 2 + i * kPi / points;
        float r = i % 2 ? ri : ro;
        rim.push_back({std::cos(a) * r, std::sin(a) * r - 0.04f});
    }
    const int n = static_cast<int>(rim.size());
    for (int i = 0; i < n; ++i) {
        Vec2 p = rim[i], q = rim[(i + 1) % n];
        b.Tri({0, -0.04f, -h}, {q.x, q.y, -h * 0.55f}, {p.x, p.y, -h * 0.55f});  // front, raised in the middle
        // The back lists p and q the other way round from the front, so that both faces turn
        // outward.
        b.Tri({0, -0.04f, h}, {p.x, p.y, h * 0.55f}, {q.x, q.y, h * 0.55f});
        b.Quad({p.x, p.y, -h * 0.55f}, {q.x, q.y, -h * 0.55f}, {q.x, q.y, h * 0.55f}, {p.x, p.y, h * 0.55f});
    }
    return b.Build("Star");
}

// An eight-sided gem.
std::shared_ptr<Mesh> GemMesh() {
    FlatBuilder b;
    const float r = 0.5f, top = 0.55f, girdle = 0.12f;
    const int sides = 8;
    for (int i = 0; i < sides; ++i) {
        float a0 = 2 * kPi * i / sides, a1 = 2 * kPi * (i + 1) / sides;
        Vec3 p{std::cos(a0) * r, girdle, std::sin(a0) * r}, q{std::cos(a1) * r, girdle, std::sin(a1) * r};
        // The flat top lies at 0.6 of `top`, y = 0.33, with 0.55 of the girdle's radius. The full
        // 0.55 is used only downward, for the lower tip.
        Vec3 pt{std::cos(a0) * r * 0.55f, top * 0.6f, std::sin(a0) * r * 0.55f};
        Vec3 qt{std::cos(a1) * r * 0.55f, top * 0.6f, std::sin(a1) * r * 0.55f};
        b.Quad(p, q, qt, pt);
        b.Tri({0, top * 0.6f, 0}, pt, qt);
        b.Tri(p, {0, -top, 0}, q);
    }
    return b.Build("Gem");
}

// R runs from the centre to the middle of the tube and r is the tube's own radius, so the outer
// reach is R + r: 0.32 + 0.18 = 0.5 for the donut. Both loops run one step past the full turn and
// repeat the first row and column, so the index sums below need no wrap-around. With 24 segments
// and 10 sides that gives 25 * 11 = 275 vertices.
std::shared_ptr<Mesh> TorusMesh(float R, float r, int seg, int sides, const char* name) {
    auto m = std::make_shared<Mesh>();
    std::vector<Vec3> v;
    std::vector<int> t;
    for (int i = 0; i <= seg; ++i) {
        float u = 2 * kPi * i / seg;
        for (int j = 0; j <= sides; ++j) {
            float w = 2 * kPi * j / sides;
            // The ring lies in the x-y plane, facing the camera.
            v.push_back({(R + r * std::cos(w)) * std::cos(u), (R + r * std::cos(w)) * std::sin(u), r * std::sin(w)});
        }
    }
    for (int i = 0; i < seg; ++i)
        for (int j = 0; j < sides; ++j) {
            // Each ring step owns sides + 1 vertices, so c is the same tube position one step
            // further round.
            int a = i * (sides + 1) + j, c = a + sides + 1;
            t.insert(t.end(), {a, c, a + 1, a + 1, c, c + 1});
        }
    m->name = name;
    m->SetVertices(v);
    m->SetTriangles(t);
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

// A small planet: a ball with a tilted ring around it.
std::shared_ptr<Mesh> PlanetMesh() {
    auto ball = Primitives::Sphere(0.36f, 20, 10);
    auto ring = TorusMesh(0.52f, 0.06f, 28, 6, "Ring");
    std::vector<Vec3> v = ball->vertices();
    std::vector<int> t = ball->triangles();
    // The ring's vertices follow the ball's, so its triangle indices must be raised by this count.
    const int base = static_cast<int>(v.size());
    const float tilt = 0.45f;
    v.resize(base + ring->vertices().size());
    // Lay the ring mostly flat (in x-z) and tip it toward the camera.
    for (size_t i = 0; i < ring->vertices().size(); ++i) {
        Vec3 p = ring->vertices()[i];
        Vec3 flat{p.x, p.z, p.y};  // x-y ring into x-z
        // A turn about the x axis by 0.45 radians, about 26 degrees. The ring's point (0, 0, 0.52)
        // goes to about (0, -0.23, 0.47), so the far side sinks and the near side rises.
        v[base + i] = {flat.x, flat.y * std::cos(tilt) - flat.z * std::sin(tilt), flat.y * std::sin(tilt) + flat.z * std::cos(tilt)};
    }
    for (int i : ring->triangles()) t.push_back(base + i);
    auto m = std::make_shared<Mesh>();
    m->name = "Planet";
    m->SetVertices(v);
    m->SetTriangles(t);
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Sprite> Icon(std::shared_ptr<Image> image) { return Shapes::SpriteOf(std::move(image)); }

// A two-tone disc with a gloss: the look of the plain ball in the shop.
std::shared_ptr<Image> BallIcon(int size) {
    auto img = Shapes::Circle(size, Rgba::Hex(0xFF7A45));
    auto gloss = Shapes::Circle(size / 3, Rgba::Hex(0xFFFFFF, 0.55f));
    // The gloss must fit inside the disc's image from this offset, as the loop does not check: at
    // size 160 a third is 53, which from (40, 80) ends before (93, 133).
    const int ox = size / 4, oy = size / 2;
    for (int y = 0; y < gloss->height(); ++y)
        for (int x = 0; x < gloss->width(); ++x) {
            Rgba g = gloss->GetPixel(x, y);
            if (g.a <= 0) continue;
            Rgba d = img->GetPixel(ox + x, oy + y);
            // The target keeps the pixel's own alpha, so the gloss whitens the disc without
            // changing its outline.
            img->SetPixel(ox + x, oy + y, Rgba::Lerp(d, Rgba{1, 1, 1, d.a}, g.a));
        }
    img->Apply();
    return img;
}

// A planet: a disc inside a thin ring.
std::shared_ptr<Image> PlanetIcon(int size) {
    auto img = Shapes::Ring(size, size * 0.07f, Rgba::Hex(0x9F8CFF));
    auto ball = Shapes::Circle(size * 6 / 10, Rgba::Hex(0x6C5CE7));
    const int o = (size - ball->width()) / 2;
    for (int y = 0; y < ball->height(); ++y)
        for (int x = 0; x < ball->width(); ++x) {
            Rgba b = ball->GetPixel(x, y);
            if (b.a <= 0) continue;
            Rgba d = img->GetPixel(o + x, o + y);
            // Here the target is opaque, unlike the gloss, because the disc has to fill the open
            // middle of the ring.
            img->SetPixel(o + x, o + y, Rgba::Lerp(d, Rgba{b.r, b.g, b.b, 1}, b.a));
        }
    img->Apply();
    return img;
}

std::shared_ptr<BallDATA> Skin(const char* name, std::shared_ptr<Mesh> mesh, std::shared_ptr<Image> icon, int price,
                               bool free = false) {
    auto d = std::make_shared<BallDATA>();
    d->name = name;
    d->mesh = std::move(mesh);
    d->icon = Icon(std::move(icon));
    d->price = price;
    d->isPreunklocked = free;
    return d;
}

// ---- sounds

constexpr int kRate = 44100;

// A bright mallet note: sine plus a quieter octave, quick attack, ringing decay.
void Mallet(std::vector<float>& s, float at, float freq, float length, float gain) {
    const int i0 = static_cast<int>(at * kRate);
    const int n = static_cast<int>(length * kRate);
    for (int i = 0; i < n && i0 + i < static_cast<int>(s.size()); ++i) {
        float t = float(i) / kRate;
        // Full level is reached after 1/800 s, which avoids a click at the start. After 0.9 s the
        // decay is down to about 0.7 percent, so stopping there is hardly heard.
        float env = std::min(1.0f, t * 800) * std::exp(-t * 5.5f);
        s[i0 + i] += (std::sin(2 * kPi * freq * t) + 0.3f * std::sin(4 * kPi * freq * t) * std::exp(-t * 12)) * env * gain;
    }
}

std::vector<float> WinJingle() {
    // The last notes end at 0.33 + 0.9 = 1.23 s and 0.44 + 0.8 = 1.24 s, so 1.3 s holds them
    // whole.
    std::vector<float> s(static_cast<int>(1.3f * kRate), 0.0f);
    const int notes[] = {3, 7, 10, 15};  // C major arpeggio from A4 (C5 E5 G5 C6)
    for (int i = 0; i < 4; ++i) Mallet(s, i * 0.11f, Synth::Note(notes[i]), 0.9f, i == 3 ? 1.0f : 0.7f);
    // Strikes the two middle notes again, more quietly, so that the run ends as a chord.
    Mallet(s, 0.44f, Synth::Note(10), 0.8f, 0.4f);
    Mallet(s, 0.44f, Synth::Note(7), 0.8f, 0.4f);
    // Levels are set after mixing, because overlapping notes add up.
    Synth::Normalise(s, 0.85f);
    return s;
}

std::vector<float> BallPop() {
    // A soft rising "blip" with a wooden knock under it.
    std::vector<float> s(static_cast<int>(0.16f * kRate), 0.0f);
    float phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / kRate;
        float f = 520 + 700 * (1 - std::exp(-t * 30));
        // The pitch glides from 520 Hz toward 1220 Hz, so the phase is summed sample by sample;
        // sin(2 * pi * f * t) with a changing f would sound at the wrong pitch.
        phase += 2 * kPi * f / kRate;
        float env = std::min(1.0f, t * 600) * std::exp(-t * 26);
        s[i] = std::sin(phase) * env + std::sin(2 * kPi * 180 * t) * std::exp(-t * 60) * 0.5f;
    }
    Synth::Normalise(s, 0.7f);
    return s;
}

std::vector<float> HitClack() {
    std::vector<float> s(static_cast<int>(0.09f * kRate), 0.0f);
    RandomSource rng(77);
    float low = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / kRate;
        float noise = rng.Value() * 2 - 1;
        // A one-pole low-pass filter: each sample moves 35 percent of the way to the new noise
        // value, which dulls the fast changes.
        low += (noise - low) * 0.35f;  // a darker noise
        float env = std::min(1.0f, t * 2000) * std::exp(-t * 70);
        s[i] = (low * 0.8f + std::sin(2 * kPi * 1250 * t) * 0.5f) * env;
    }
    Synth::Normalise(s, 0.8f);
    return s;
}

std::vector<float> MusicLoop() {
    // Eight bars at 92 beats a minute: F, C, D minor, B flat, twice; a warm
    // pad, a marimba line on the off-beats and a soft shaker.
    const float beat = 60.0f / 92.0f;
    const int bars = 8, perBar = 4;
    // About 20.9 s of samples. The last bar's b1 comes from the same product, so the pad loop,
    // which has no bounds check, stops exactly at the buffer's end; change the two together.
    std::vector<float> s(static_cast<int>(beat * bars * perBar * kRate), 0.0f);
    // Semitones from A4, as Synth::Note takes them: -16, -12, -9 are F3, A3 and C4.
    const int chords[4][3] = {{-16, -12, -9}, {-21, -17, -14}, {-19, -16, -12}, {-23, -19, -16}};
    RandomSource rng(5);
    for (int bar = 0; bar < bars; ++bar) {
        const int* c = chords[bar % 4];
        const int b0 = static_cast<int>(bar * perBar * beat * kRate);
        const int b1 = static_cast<int>((bar + 1) * perBar * beat * kRate);
        for (int i = b0; i < b1; ++i) {
            float t = float(i - b0) / kRate, len = float(b1 - b0) / kRate;
            // The pad fades in over a third of a second and out over the last quarter, so neither
            // a chord change nor the loop point clicks.
            float env = std::min(1.0f, t * 3) * std::min(1.0f, (len - t) * 4);
            float v = 0;
            for (int k = 0; k < 3; ++k) v += std::sin(2 * kPi * Synth::Note(c[k]) * (float(i) / kRate)) * 0.12f;
            s[i] += v * env;
        }
        const int line[8] = {0, 1, 2, 1, 0, 2, 1, 2};
        for (int e = 0; e < 8; ++e) {
            if (e % 2 == 0 && bar % 2 == 0 && e == 0) continue;  // a breath at the start of each phrase
            // Two octaves above the chord tone. The last two notes of every fourth bar go two
            // semitones higher: at e = 6 that is -19 + 24 + 2 = 7, E5 instead of D5.
            int note = c[line[e]] + 24 + ((bar % 4 == 3 && e >= 6) ? 2 : 0);
            // b0 counts samples while Mallet takes seconds, hence the division. Steps are half a
            // beat and notes last a whole one, so each rings into the next.
            Mallet(s, (b0 + e * beat * 0.5f * kRate) / kRate, Synth::Note(note), beat, 0.22f);
        }
        for (int e = 0; e < 8; ++e) {
            // The extra half step puts every shaker hit midway between two marimba steps; each
            // lasts 40 ms.
            const int i0 = b0 + static_cast<int>((e + 0.5f) * beat * 0.5f * kRate);
            for (int i = 0; i < kRate / 25 && i0 + i < static_cast<int>(s.size()); ++i) {
                float t = float(i) / kRate;
                s[i0 + i] += (rng.Value() * 2 - 1) * std::exp(-t * 90) * 0.05f;
            }
        }
    }
    Synth::Normalise(s, 0.5f);
    return s;
}

}  // namespace

std::shared_ptr<Mesh> DefaultBallMesh() {
    static std::shared_ptr<Mesh> mesh = Primitives::Sphere(0.5f, 20, 12);
    return mesh;
}

const std::vector<std::shared_ptr<BallDATA>>& Skins() {
    // The default skin holds the very mesh that DefaultBallMesh returns, not a copy. It is also
    // the only free entry.
    static const std::vector<std::shared_ptr<BallDATA>> skins = [] {
        std::vector<std::shared_ptr<BallDATA>> s;
        s.push_back(Skin("default", DefaultBallMesh(), BallIcon(160), 0, true));
        s.push_back(Skin("cube", Primitives::Cube(0.78f), Shapes::RoundedRect(150, 150, 22, Rgba::Hex(0x4FC3F7)), 100));
        s.push_back(Skin("star", StarMesh(), Shapes::Star(170, 5, 0.45f, Rgba::Hex(0xFFC542)), 250));
        s.push_back(Skin("gem", GemMesh(),
                         Shapes::Polygon(160, 160, {{0.5f, 0.02f}, {0.95f, 0.62f}, {0.75f, 0.9f}, {0.25f, 0.9f}, {0.05f, 0.62f}},
                                         Rgba::Hex(0x2ECC8F)),
                         500));
        s.push_back(Skin("donut", TorusMesh(0.32f, 0.18f, 24, 10, "Donut"), Shapes::Ring(160, 52, Rgba::Hex(0xFF5C70)), 800));
        s.push_back(Skin("planet", PlanetMesh(), PlanetIcon(170), 1200));
        return s;
    }();
    return skins;
}

std::shared_ptr<Image> SandTexture() {
    static std::shared_ptr<Image> image = [] {
        const int n = 128;
        auto img = std::make_shared<Image>(n, n);
        img->name = "SandGrain";
        // Each pixel is drawn on its own, so opposite edges meet like any neighbours and the
        // repeats show no seam.
        img->wrapMode = WrapMode::Repeat;
        RandomSource rng(4242);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Mostly near white, with scattered darker and lighter grains.
                float g = 0.93f + (rng.Value() - 0.5f) * 0.06f;
                // A second draw picks the kind of grain: 5 percent go darker, to 0.78-0.84 from
                // the usual 0.90-0.96, and 3 percent go to full white.
                float r = rng.Value();
                if (r < 0.05f) g -= 0.12f;
                else if (r > 0.97f) g = 1.0f;
                img->SetPixel(x, y, Rgba{g, g * 0.985f, g * 0.96f, 1});
            }
        img->Apply();
        return img;
    }();
    return image;
}

std::shared_ptr<AudioClip> WinSound() {
    // The clip is given samples but no rate here, so it has to play at kRate or pitch and length
    // change.
    static auto clip = AudioClip::Create("sandball_win", WinJingle());
    return clip;
}
std::shared_ptr<AudioClip> BallSound() {
    static auto clip = AudioClip::Create("sandball_ball", BallPop());
    return clip;
}
std::shared_ptr<AudioClip> HitSound() {
    static auto clip = AudioClip::Create("sandball_hit", HitClack());
    return clip;
}
std::shared_ptr<AudioClip> Music() {
    // The costliest of the sounds: the first call computes over 900,000 samples, with three sines
    // each for the pad alone, before it returns.
    static auto clip = AudioClip::Create("sandball_music", MusicLoop());
    return clip;
}

}  // namespace sandsmash::SandBallAssets
