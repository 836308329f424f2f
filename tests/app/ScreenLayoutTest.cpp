// Every scene of the build list at the phone and window sizes we ship for: no
// two buttons a player can press overlap, every button is on the screen, no
// control or text sits under the top banner, and on phones every control is
// thumb-sized and every text readable.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/Scenes.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/Screen.h"
#include "engine/services/Ads.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiRender.h"
#include "sandball/RegionGenerator.h"
#include "shell/SceneLoader.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

// A screen: drawable pixels and device pixels per CSS pixel (0: unknown, as headless).
struct Metrics {
    int w, h;
    float ratio;
};

std::string NameOf(const Metrics& m) {
    std::string name = std::to_string(m.w) + "x" + std::to_string(m.h);
    if (m.ratio > 0) name += "at" + std::to_string(static_cast<int>(m.ratio));
    return name;
}

// The walk starts at the parent of b, so an object does not count as its own ancestor; b must not
// be null.
bool IsAncestor(const GameObject* a, const GameObject* b) {
    for (const GameObject* p = b->parent(); p; p = p->parent())
        if (p == a) return true;
    return false;
}

// Area shared by two rectangles, 0 when they only touch. Spans 0 to 100 and 90 to 190 share 10,
// which times a shared height of 50 gives 500. Both sides are tested because two negative values
// would multiply to a positive area.
float Overlap(const RectF& a, const RectF& b) {
    const float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

bool UnderAds(const GameObject& go) {
    for (const GameObject* g = &go; g; g = g->parent())
        if (g->name == "AdsCanvas" || g->name == "BannerCanvas") return true;
    return false;
}

struct Hit {
    const GameObject* go;
    RectF rect;
};

class ScreenLayout : public EngineTest, public ::testing::WithParamInterface<Metrics> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        const Metrics m = GetParam();
        Screen::SetSize(m.w, m.h);
        Screen::SetPixelRatio(m.ratio);
        Input::Reset();
        ui::InstallInputAndUi(*engine);
        RegisterScenes(*engine);
    }
    void TearDown() override {
        ads::HouseAdsNetwork::Instance().creatives.clear();
        ads::HouseAdsNetwork::Instance().settings = HouseAdsSettings{};
        EngineTest::TearDown();
        Screen::SetPixelRatio(0);
        Fonts::Shutdown();  // the screens' texts opened the fonts
    }

    // Opens each scene in turn and lets its opening animations settle; then the
    // screen as a player has it: no loading panel, an interstitial closed.
    void ForEachScene(const std::function<void(const std::string&)>& check) {
        ads::HouseAdsNetwork& net = ads::HouseAdsNetwork::Instance();
        net.settings.interstitialCloseDelaySeconds = 0;
        for (int index = 0; index < engine->SceneCount(); ++index) {
            const std::string scene = engine->SceneNameAt(index);
            ASSERT_TRUE(engine->LoadScene(index)) << scene;
            Frames(90);
            // The entry scene's loader would play its panel over the next screens.
            std::vector<GameObject*> loaders;
            engine->ForEachObject([&](GameObject& go) {
                if (go.GetComponent<SceneLoader>()) loaders.push_back(&go);
            });
            for (GameObject* go : loaders) engine->DestroyImmediate(go);
            if (net.IsShowingFullScreen()) net.CloseShowing();
            Frames(30);
            check(scene);
        }
    }

    // What a player can press: enabled buttons and sliders that are the topmost
    // element at their centre (an open panel or ad over them takes the presses).
    std::vector<Hit> Pressable() const {
        std::vector<Hit> out;
        engine->ForEachObject([&](GameObject& go) {
            if (!go.activeInHierarchy()) return;
            const auto* selectable = go.GetComponent<ui::Selectable>();
            const auto* rect = go.GetComponent<ui::RectTransform>();
            if (!selectable || !rect || !selectable->enabled() || !rect->canvas()) return;
            ui::PointerEventData at;
            at.position = rect->ScreenCenter();
            std::vector<ui::RaycastResult> hits;
            ui::EventSystem::current().RaycastAll(at, hits);
            if (hits.empty() || !hits[0].gameObject) return;
            if (hits[0].gameObject != &go && !IsAncestor(&go, hits[0].gameObject)) return;
            out.push_back({&go, rect->ScreenRect()});
        });
        return out;
    }

    // Texts a player sees: active, not empty, not faded out, on the screen.
    template <class F>
    void ForEachVisibleText(F f) const {
        const RectF screen{0, 0, float(Screen::width()), float(Screen::height())};
        engine->ForEachObject([&](GameObject& go) {
            if (!go.activeInHierarchy()) return;
            auto* text = go.GetComponent<ui::Text>();
            if (!text || !text->enabled() || text->text.empty() || !text->rect().canvas()) return;
            if (!text->rect().canvas()->enabled()) return;
            if (text->DrawColor(ui::GroupAlpha(go)).a < 0.05f) return;
            const RectF r = text->rect().ScreenRect();
            if (Overlap(r, screen) <= 0) return;
            f(go, *text, r);
        });
    }
};

TEST_P(ScreenLayout, ButtonsNeverOverlapAndStayOnScreen) {
    const Metrics size = GetParam();
    ForEachScene([&](const std::string& scene) {
        std::vector<Hit> buttons;
        for (const Hit& h : Pressable())
            if (h.go->GetComponent<ui::Button>()) buttons.push_back(h);
        for (size_t i = 0; i < buttons.size(); ++i) {
            const RectF& r = buttons[i].rect;
            EXPECT_TRUE(r.x >= -1 && r.y >= -1 && r.x + r.width <= size.w + 1 && r.y + r.height <= size.h + 1)
                << scene << ": " << buttons[i].go->name << " leaves the " << NameOf(size) << " screen";
            for (size_t j = i + 1; j < buttons.size(); ++j) {
                const GameObject *a = buttons[i].go, *b = buttons[j].go;
                if (IsAncestor(a, b) || IsAncestor(b, a)) continue;
                EXPECT_LE(Overlap(r, buttons[j].rect), 1.0f)
                    << scene << " at " << NameOf(size) << ": " << a->name << " overlaps " << b->name;
            }
        }
    });
}

// The loader's banner sits at the top of every screen; a tap there opens the
// ad, so nothing of the game may be under it.
TEST_P(ScreenLayout, NothingOfTheGameIsUnderTheBanner) {
    ads::HouseAdsNetwork& net = ads::HouseAdsNetwork::Instance();
    net.settings.fillRate = 1;
    net.settings.latencySeconds = 0;
    net.creatives = {{"STACK BALL", "Smash down the tower", "StackBall", 0xFF5C8A, 0xD63C6B}};
    ads::BannerView banner("banner", ads::AdSize::FullWidth(), ads::AdPosition::Top);
    banner.LoadAd(ads::AdRequest{});
    ForEachScene([&](const std::string& scene) {
        GameObject* bannerCanvas = nullptr;
        RectF area{};
        engine->ForEachObject([&](GameObject& go) {
            if (go.name == "BannerCanvas") bannerCanvas = &go;
            if (go.name == "Banner" && go.activeInHierarchy()) area = go.GetComponent<ui::RectTransform>()->ScreenRect();
        });
        ASSERT_TRUE(bannerCanvas && area.height > 0) << scene << ": no banner shows";
        // What lies under the banner, as if it were not there.
        bannerCanvas->SetActive(false);
        for (const Hit& h : Pressable()) {
            if (UnderAds(*h.go)) continue;
            EXPECT_LE(Overlap(h.rect, area), 1.0f)
                << scene << " at " << NameOf(GetParam()) << ": the banner covers " << h.go->name;
        }
        ForEachVisibleText([&](const GameObject& go, ui::Text& text, const RectF& r) {
            if (UnderAds(go)) return;
            // The text's box may reach up; what counts is the drawn line.
            const float line = std::min(r.height, text.fontSize * text.rect().canvas()->scaleFactor() * 1.2f);
            RectF drawn = r;
            if (text.alignment == TextAnchor::UpperLeft || text.alignment == TextAnchor::UpperCenter ||
                text.alignment == TextAnchor::UpperRight)
                drawn = {r.x, r.y + r.height - line, r.width, line};
            else if (text.alignment == TextAnchor::LowerLeft || text.alignment == TextAnchor::LowerCenter ||
                     text.alignment == TextAnchor::LowerRight)
                drawn = {r.x, r.y, r.width, line};
            else
                drawn = {r.x, r.y + (r.height - line) * 0.5f, r.width, line};
            EXPECT_LE(Overlap(drawn, area), 1.0f) << scene << " at " << NameOf(GetParam()) << ": the banner covers "
                                                  << go.name << " \"" << text.text << "\"";
        });
        bannerCanvas->SetActive(true);
    });
    banner.Destroy();
}

// On a phone (device pixels per CSS pixel known) every control is at least
// 44 CSS px both ways and every text at least 12 CSS px: on each screen as it
// opens, and in the panels its buttons open.
TEST_P(ScreenLayout, ControlsFitAThumbAndTextsCanBeRead) {
    const Metrics m = GetParam();
    if (m.ratio < 2) GTEST_SKIP() << "the minimums are held at phone densities";
    const float minTouch = 44 * m.ratio - 0.5f, minText = 12 * m.ratio - 0.5f;
    struct Panel {
        const char* scene;
        const char* button;
    };
    const Panel panels[] = {{"MainMenu", "SettingsButton"},          {"FallingSand", "SaveButton"},
                            {"Level1", "ShopButton"},                 {"StackBall", "SettingsButton"},
                            {"GamePlayKosmarSmash", "AsteroidLock"}, {"CharacterSelectionKosmarSmash", "RightButton"}};
    auto check = [&](const std::string& scene) {
        for (const Hit& h : Pressable()) {
            EXPECT_TRUE(h.rect.width >= minTouch && h.rect.height >= minTouch)
                << scene << " at " << NameOf(m) << ": " << h.go->name << " is " << h.rect.width / m.ratio << "x"
                << h.rect.height / m.ratio << " CSS px";
            // A panel's buttons too stay whole on the screen, however short it is.
            const RectF& r = h.rect;
            EXPECT_TRUE(r.x >= -1 && r.y >= -1 && r.x + r.width <= m.w + 1 && r.y + r.height <= m.h + 1)
                << scene << ": " << h.go->name << " leaves the " << NameOf(m) << " screen";
        }
        ForEachVisibleText([&](const GameObject& go, ui::Text& text, const RectF&) {
            const ui::Canvas* canvas = text.rect().canvas();
            const float scale = canvas->scaleFactor();
            // Scale tweens and parents' scales shrink or grow the drawn text.
            const float drawn = text.DrawnPixelSize(scale, text.rect().rect()) *
                                (text.rect().localToScreen().AxisScale().y / scale);
            EXPECT_GE(drawn, minText) << scene << " at " << NameOf(m) << ": " << go.name << " \"" << text.text
                                      << "\" is " << drawn / m.ratio << " CSS px";
        });
    };
    ForEachScene([&](const std::string& scene) {
        check(scene);
        for (const Panel& p : panels) {
            if (scene != p.scene) continue;
            const Hit* opener = nullptr;
            const std::vector<Hit> hits = Pressable();
            for (const Hit& h : hits)
                if (h.go->name == p.button) opener = &h;
            ASSERT_TRUE(opener) << scene << ": no " << p.button;
            Input::FeedPointerDown(0, {opener->rect.x + opener->rect.width * 0.5f, opener->rect.y + opener->rect.height * 0.5f});
            Frames(1);
            Input::FeedPointerUp(0);
            Frames(40);
            std::vector<std::string> before, after;
            for (const Hit& h : hits) before.push_back(h.go->name);
            for (const Hit& h : Pressable()) after.push_back(h.go->name);
            EXPECT_NE(before, after) << scene << ": " << p.button << " opened nothing";
            check(scene + " after " + p.button);
        }
    });
}

// A slider's fill lies on its track: however tall the touch area, the fill is
// no taller than the track and stays within it (at the lowest and highest value).
TEST_P(ScreenLayout, SliderFillsLieOnTheirTracks) {
    int sliders = 0;
    ForEachScene([&](const std::string& scene) {
        engine->ForEachObject([&](GameObject& go) {
            auto* slider = go.GetComponent<ui::Slider>();
            if (!slider || !go.activeInHierarchy()) return;
            const GameObject* track = go.FindChild("Background");
            ui::RectTransform* fill = slider->fillRect.Get();
            if (!track || !fill) return;
            ++sliders;
            const float old = slider->value();
            for (float t : {0.0f, 1.0f}) {
                slider->SetValueWithoutNotify(slider->minValue + (slider->maxValue - slider->minValue) * t);
                const RectF f = fill->ScreenRect(), k = track->GetComponent<ui::RectTransform>()->ScreenRect();
                EXPECT_LE(f.height, k.height + 1) << scene << " at " << NameOf(GetParam()) << ": " << go.name;
                EXPECT_GE(f.y, k.y - 1) << scene << " at " << NameOf(GetParam()) << ": " << go.name;
                EXPECT_LE(f.x + f.width, k.x + k.width + 1) << scene << " at " << NameOf(GetParam()) << ": " << go.name;
            }
            slider->SetValueWithoutNotify(old);
        });
    });
    EXPECT_GE(sliders, 1);
}

// Planet smash, each weapon tab open in turn: the weapons' names, as wide as
// they are drawn, overlap neither one another nor the tab bar below them.
TEST_P(ScreenLayout, PlanetSmashWeaponNamesStandApart) {
    const std::string name = "GamePlayKosmarSmash";
    int index = -1;
    for (int i = 0; i < engine->SceneCount(); ++i)
        if (engine->SceneNameAt(i) == name) index = i;
    ASSERT_GE(index, 0);
    ASSERT_TRUE(engine->LoadScene(index));
    Frames(60);
    ads::HouseAdsNetwork& net = ads::HouseAdsNetwork::Instance();
    if (net.IsShowingFullScreen()) net.CloseShowing();
    for (int tab = 1; tab <= 9; ++tab) {
        const std::string button = "Attack" + std::to_string(tab) + "Button";
        GameObject* go = engine->Find(button);
        ASSERT_TRUE(go) << button;
        const Vec2 at = go->GetComponent<ui::RectTransform>()->ScreenCenter();
        Input::FeedPointerDown(0, at);
        Frames(1);
        Input::FeedPointerUp(0);
        Frames(20);
        GameObject* bar = engine->Find("TabBar");
        ASSERT_TRUE(bar);
        const RectF barRect = bar->GetComponent<ui::RectTransform>()->ScreenRect();
        std::vector<std::pair<std::string, RectF>> names;
        ForEachVisibleText([&](const GameObject& g, ui::Text& text, const RectF& r) {
            if (g.name.size() < 5 || g.name.compare(g.name.size() - 5, 5, "Label") != 0 || g.name == "SpeedLabel") return;
            const float scale = text.rect().canvas()->scaleFactor();
            const Vec2 size = text.preferredSize() * scale;
            const float cx = r.x + r.width * 0.5f;
            const float cy = r.y + r.height * 0.5f;
            names.push_back({g.name, RectF{cx - size.x * 0.5f, cy - size.y * 0.5f, size.x, size.y}});
        });
        EXPECT_GE(names.size(), 2u) << button;
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_LE(Overlap(names[i].second, barRect), 1.0f)
                << button << " at " << NameOf(GetParam()) << ": " << names[i].first << " runs into the tab bar";
            for (size_t j = i + 1; j < names.size(); ++j)
                EXPECT_LE(Overlap(names[i].second, names[j].second), 1.0f)
                    << button << " at " << NameOf(GetParam()) << ": " << names[i].first << " and " << names[j].first;
        }
    }
}

// A sand-ball level's play area (the sand's columns, as far as the level's
// camera draws) has no control over it: a press there always digs.
TEST_P(ScreenLayout, NoControlStandsOverASandBallLevelsPlayArea) {
    const Metrics size = GetParam();
    int levels = 0;
    ForEachScene([&](const std::string& scene) {
        Camera* cam = Camera::main();
        const auto regions = engine->FindObjectsOfType<RegionGenerator>();
        if (!cam || regions.empty()) return;
        ++levels;
        float left = 1e9f, right = -1e9f;
        for (const RegionGenerator* r : regions) {
            const float x = r->transform().position().x, half = r->width * r->scale / 2;
            left = std::min(left, x - half);
            right = std::max(right, x + half);
        }
        const float y = cam->transform().position().y;
        const float x0 = cam->WorldToScreenPoint({left, y, 0}).x, x1 = cam->WorldToScreenPoint({right, y, 0}).x;
        const RectF view = cam->pixelRect();
        const RectF play{x0, view.y, x1 - x0, view.height};
        for (const Hit& h : Pressable())
            EXPECT_LE(Overlap(h.rect, play), 1.0f)
                << scene << " at " << NameOf(size) << ": " << h.go->name << " stands over the play area";
    });
    EXPECT_GE(levels, 11);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenLayout,
                         ::testing::Values(Metrics{540, 960, 0}, Metrics{480, 800, 0}, Metrics{1080, 2340, 0},
                                           Metrics{1280, 720, 0}, Metrics{540, 960, 1}, Metrics{1280, 720, 1},
                                           Metrics{1080, 2340, 3}, Metrics{1170, 2532, 3}, Metrics{2340, 1080, 3},
                                           Metrics{2532, 1170, 3}, Metrics{800, 450, 1}),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
}  // namespace sandsmash::testing
