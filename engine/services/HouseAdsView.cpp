/*
 * Draws whatever HouseAdsNetwork reports as showing and holds no ad state of its own beyond
 * handles to the objects it built. Once a frame, LateUpdate asks the network, creates the canvases
 * on first need, then builds, updates or destroys the full-screen ad and brings the banners into
 * line. A full-screen ad is built once when it appears and afterwards only its countdown, close
 * button and reward note change. Banners are thrown away and rebuilt only when a text key of their
 * inputs differs. The one thing passed back is the close button's call to the network; the view
 * then disappears when the network no longer reports an ad.
 */
#include "engine/services/HouseAdsView.h"

#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/render/Screen.h"
#include "engine/render/Shapes.h"
#include "engine/ui/UiBuilder.h"

namespace sandsmash::ads {

using ui::Theme;

namespace {

Rgba FromHex(uint32_t rgb) { return Rgba::Hex(rgb); }

// Offset is used as given, while size, corner radius and font grow with scale. At 1.2 the 30 unit
// text becomes 36, the smallest size the banners use.
void AdTag(GameObject* parent, Vec2 anchor, Vec2 offset, float scale) {
    ui::Image* tag = ui::CreateImage(parent, "AdTag", Theme::ink.WithAlpha(0.75f), 14 * scale);
    tag->raycastTarget = false;
    tag->rect().Place(anchor, offset, {84 * scale, 46 * scale});
    ui::Label(tag->gameObject(), "Text", "AD", static_cast<int>(30 * scale), Rgba::White(),
              {0.5f, 0.5f}, {0, 0}, {84 * scale, 46 * scale}, true, false, ui::Wrap::AtBox);
}

// In anchors x runs from left to right and y from bottom to top, so y = 1 is the top edge;
// SyncBanners tests for exactly that.
Vec2 AnchorOf(AdPosition p) {
    switch (p) {
        case AdPosition::Top: return {0.5f, 1};
        case AdPosition::Bottom: return {0.5f, 0};
        case AdPosition::TopLeft: return {0, 1};
        case AdPosition::TopRight: return {1, 1};
        case AdPosition::BottomLeft: return {0, 0};
        case AdPosition::BottomRight: return {1, 0};
        case AdPosition::Center: return {0.5f, 0.5f};
    }
    // Reached only for a value outside the enum, which is then placed at the bottom centre.
    return {0.5f, 0};
}

}  // namespace

void HouseAdsView::EnsureCanvas() {
    if (canvas_) return;
    // Full-screen ads are laid out like the screens; banners in dp, as an ad
    // network sizes them (kUnitsPerDp units a dp).
    GameObject* go = GameObject::Create("AdsCanvas", gameObject());
    go->layer = LayerMask::kUI;
    go->AddComponent<ui::RectTransform>();
    auto* canvas = go->AddComponent<ui::Canvas>();
    canvas->sortingOrder = kSortingOrder;
    canvas->scaleMode = ui::Canvas::ScaleMode::FitPortrait;
    canvas->followsScreen = true;  // each full-screen ad is laid out for the screen it shows on
    canvas_ = go->handle();
    GameObject* bannerGo = GameObject::Create("BannerCanvas", gameObject());
    bannerGo->layer = LayerMask::kUI;
    bannerGo->AddComponent<ui::RectTransform>();
    auto* bannerCanvas = bannerGo->AddComponent<ui::Canvas>();
    // One below the other canvas, so a full-screen ad covers the banners.
    bannerCanvas->sortingOrder = kSortingOrder - 1;
    bannerCanvas->scaleMode = ui::Canvas::ScaleMode::ConstantPixelSize;
    // Makes kUnitsPerDp canvas units come out as one dp. With 3 units a dp on a screen of 2 pixels
    // a dp the scale is 2/3, so 150 units cover 100 pixels, or 50 dp.
    bannerCanvas->constantScale = ui::PixelsPerDp() / kUnitsPerDp;
    banners_ = ui::CreateUiObject(bannerGo, "Banners")->handle();
}

// Takes dp but returns screen pixels, so a caller that lays out in canvas units has to divide by
// the canvas scale.
float HouseAdsView::TopBannerHeight(float dpHeight) {
    // Never taller than the room every screen keeps for it.
    const float roomPixels = (ui::kBannerRoom - 10) * ui::Canvas::PortraitScale();
    return std::min(dpHeight * ui::PixelsPerDp(), roomPixels);
}

void HouseAdsView::LateUpdate() {
    HouseAdsNetwork& net = HouseAdsNetwork::Instance();
    bool showing = net.IsShowingFullScreen();
    // The game below reads no input while a full-screen ad is up (from the next frame
    // on; the tap that opened it was the game's, the one that closes it is the ad's).
    Input::SetCaptured(showing);
    if (showing || !net.VisibleBanners().empty() || canvas_) EnsureCanvas();
    if (showing) {
        ShowingAd ad = net.Showing();
        // Built when an ad starts to show, or again if its object has gone; in other frames the
        // existing one is only updated.
        if (!wasShowing_ || !fullScreen_) BuildFullScreen(ad);
        UpdateFullScreen(ad);
    } else if (GameObject* fs = fullScreen_.Get()) {
        Destroy(fs);
        fullScreen_.Reset();
    }
    wasShowing_ = showing;
    // Banners are kept in step even under a full-screen ad, so they are right when it closes.
    SyncBanners();
}

void HouseAdsView::BuildFullScreen(const ShowingAd& ad) {
    if (GameObject* old = fullScreen_.Get()) Destroy(old);
    GameObject* root = ui::CreateUiObject(canvas_.Get(), "FullScreenAd");
    fullScreen_ = root->handle();
    // Takes every touch: the game below gets none while the ad is up.
    ui::CreatePanel(root, "Blocker", Rgba::Hex(0x120F24, 0.92f));

    const HouseAdCreative& c = ad.creative;
    // On a phone held sideways (a short canvas) the picture stands left of the words.
    const bool side = ui::Canvas::SidewaysPhone();
    const Vec2 cardSize = side ? Vec2{1560, 900} : Vec2{860, 1340};
    // Both values turn the upright layout into the sideways one. Text moves 380 right of the
    // card's centre, and offsets from the top shrink by 580 because the card is shorter: the title
    // goes from -780 to -200, the tagline from -900 to -320.
    const float textX = side ? 380 : 0, raise = side ? 580 : 0;
    ui::Image* card = ui::CreateCard(root, "PromoCard", cardSize);
    card->rect().Place({0.5f, 0.5f}, {0, side ? 0.0f : -30.0f}, cardSize);
    GameObject* cg = card->gameObject();
    ui::Image* hero = ui::CreateImage(cg, "Hero", Rgba::White(), Theme::radius);
    hero->sprite = Shapes::SpriteOf(Shapes::VerticalGradient(FromHex(c.colorTop), FromHex(c.colorBottom)));
    hero->raycastTarget = false;
    // The picture keeps a margin of 24 to the card: 852 is the card's height of 900 less twice 24,
    // and upright 812 is its width of 860 less the same.
    if (side) hero->rect().Place({0, 0.5f}, {24, 0}, {700, 852});
    else hero->rect().Place({0.5f, 1}, {0, -24}, {812, 700});
    ui::Image* halo = ui::CreateImage(hero->gameObject(), "Halo", Rgba::White().WithAlpha(0.2f), 210);
    halo->raycastTarget = false;
    halo->rect().Place({0.5f, 0.5f}, {0, 20}, {420, 420});
    if (drawArt) {
        GameObject* art = ui::CreateUiObject(halo->gameObject(), "Art");
        // Insetting the 420 halo by 60 on each side leaves 300, the size passed to drawArt; change
        // them together.
        art->GetComponent<ui::RectTransform>()->Stretch(60);
        drawArt(art, c, 300);
    }
    AdTag(hero->gameObject(), {0, 1}, {28, -28}, 1.2f);
    ui::Label(cg, "Title", c.title, 84, Theme::ink, {0.5f, 1}, {textX, -780 + raise}, {800, 120}, true, false,
              ui::Wrap::AtBox);
    ui::Label(cg, "Tagline", c.tagline, 44, Theme::inkSoft, {0.5f, 1}, {textX, -900 + raise}, {740, 120}, false, false,
              ui::Wrap::AtBox);
    ui::Image* cta = ui::CreateImage(cg, "CallToAction", FromHex(c.colorBottom), 70);
    // Only a picture of a button: it has no listener and takes no touches.
    cta->raycastTarget = false;
    cta->shadowSize = 14;
    cta->rect().Place({0.5f, 0}, {textX, side ? 120.0f : 80.0f}, {600, 140});
    ui::Label(cta->gameObject(), "Text",
              ad.kind == FullScreenKind::Rewarded ? "WATCH TO EARN" : "PLAY IT FREE", 54,
              Rgba::White(), {0.5f, 0.5f}, {0, 0}, {600, 140}, true, false, ui::Wrap::AtBox);

    // Countdown ring (interstitial: until it can close; rewarded: until the reward).
    ui::Image* gaugeFill = ui::CreateRadialGauge(root, "Countdown", Theme::gold, 1, 150, 14);
    GameObject* gauge = gaugeFill->gameObject()->parent();
    gauge->GetComponent<ui::Image>()->color = Rgba::White().WithAlpha(0.25f);
    gauge->GetComponent<ui::RectTransform>()->Place({1, 1}, {-40, -70}, {150, 150});
    ui::Label(gauge, "Seconds", "", 60, Rgba::White(), {0.5f, 0.5f}, {0, 0}, {150, 150}, true,
              false, ui::Wrap::AtBox);
    countdown_ = gauge->handle();

    ui::Button* close = ui::CreateIconButton(root, "AdCloseButton",
                                             Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Close, 96)),
                                             ui::ButtonStyle::Secondary, 140);
    close->rect().Place({1, 1}, {-50, -80}, {140, 140});
    // The listener only tells the network. The objects are destroyed in a later LateUpdate, once
    // the network reports no ad.
    close->onClick.AddListener([] { HouseAdsNetwork::Instance().CloseShowing(); });
    closeButton_ = close->gameObject()->handle();

    ui::Image* earned = ui::CreateImage(root, "RewardEarned", Theme::success, 50);
    earned->raycastTarget = false;
    earned->rect().Place({0.5f, 1}, {textX, side ? -60.0f : -95.0f}, {600, 100});
    ui::Label(earned->gameObject(), "Text", "REWARD EARNED", 48, Rgba::White(), {0.5f, 0.5f},
              {0, 0}, {600, 100}, true, false, ui::Wrap::AtBox);
    // Built along with the rest but hidden until UpdateFullScreen sees the reward granted.
    earned->gameObject()->SetActive(false);
    earned_ = earned->gameObject()->handle();
}

void HouseAdsView::UpdateFullScreen(const ShowingAd& ad) {
    GameObject* gauge = countdown_.Get();
    GameObject* close = closeButton_.Get();
    // The handles give null once their objects are gone, and then there is nothing to update.
    if (!gauge || !close) return;
    double left, total;
    if (ad.kind == FullScreenKind::Interstitial) {
        total = ad.closeAfter;
        // An interstitial's time is worked out from elapsed, so it is held at 0 once closeAfter
        // has passed. A rewarded ad brings its remaining time along, and only the total comes from
        // the settings.
        left = std::max(0.0, ad.closeAfter - ad.elapsed);
    } else {
        total = HouseAdsNetwork::Instance().settings.rewardedSeconds;
        left = ad.countdown;
    }
    bool counting = left > 0;
    gauge->SetActive(counting);
    if (counting) {
        // With closeAfter 5 and elapsed 1.8, left is 3.2: the ring is 0.64 full and the text says
        // 4. Rounding up means that 0 is never shown while the count runs. The test on total
        // avoids a division by zero.
        if (auto* fill = gauge->FindChild("Fill")) fill->GetComponent<ui::Image>()->fillAmount =
                static_cast<float>(total > 0 ? left / total : 0);
        if (auto* secs = gauge->FindChild("Seconds"))
            secs->GetComponent<ui::Text>()->text = std::to_string(static_cast<int>(std::ceil(left)));
    }
    // A rewarded ad can always be closed (early: no reward); it moves aside for the countdown.
    close->SetActive(ad.canClose);
    // The gauge and the button share the top right corner, so while a rewarded ad counts down the
    // button sits at the top left and does not cover the seconds.
    if (ad.kind == FullScreenKind::Rewarded && counting)
        close->GetComponent<ui::RectTransform>()->Place({0, 1}, {50, -80}, {140, 140});
    else
        close->GetComponent<ui::RectTransform>()->Place({1, 1}, {-50, -80}, {140, 140});
    if (GameObject* e = earned_.Get()) e->SetActive(ad.kind == FullScreenKind::Rewarded && ad.rewardGranted);
}

void HouseAdsView::SyncBanners() {
    GameObject* layer = banners_.Get();
    // No banner canvas has been created yet, so there is nothing to bring into line.
    if (!layer) return;
    // The screen's size or density may have changed (a rotation, the browser's zoom).
    const float scale = ui::PixelsPerDp() / kUnitsPerDp;
    auto* canvas = layer->parent() ? layer->parent()->GetComponent<ui::Canvas>() : nullptr;
    if (canvas) canvas->constantScale = scale;
    std::vector<BannerDraw> draws = HouseAdsNetwork::Instance().VisibleBanners();
    // The key stands for what the banners were built from, so unchanged frames cost one
    // comparison. Anything new that a banner's look depends on has to be added to it, or a change
    // would not show.
    std::string key = std::to_string(Screen::width()) + "x" + std::to_string(Screen::height()) + "@" +
                      std::to_string(scale) + ";";
    for (const auto& b : draws)
        key += std::to_string(static_cast<int>(b.position)) + ":" + std::to_string(b.size.width) + "x" +
               std::to_string(b.size.height) + ":" + b.creative.title + ";";
    if (key == bannerKey_) return;
    bannerKey_ = key;
    // Also reached when the last banner goes: the old ones are removed and the loop below builds
    // none.
    for (auto& child : layer->children()) Destroy(child.get());
    for (const auto& b : draws) {
        Vec2 anchor = AnchorOf(b.position);
        // A width of 0 or less asks for a banner across the whole screen.
        bool fullWidth = b.size.width <= 0;
        float h = b.size.height * kUnitsPerDp;
        // Back from pixels to canvas units. If the height is capped at 150 pixels and the scale is
        // 2/3, h is 225.
        if (fullWidth && anchor.y == 1) h = TopBannerHeight(float(b.size.height)) / scale;
        ui::Image* view = ui::CreateImage(layer, "Banner", Rgba::White(), fullWidth ? 0 : 24);
        view->sprite = Shapes::SpriteOf(
            Shapes::VerticalGradient(FromHex(b.creative.colorTop), FromHex(b.creative.colorBottom)));
        if (fullWidth) {
            // The anchors span the full width, so a sizeDelta of 0 in x means exactly as wide as
            // the screen. With the pivot on the same edge, the height grows inwards from it.
            view->rect().Anchors({0, anchor.y}, {1, anchor.y}).Pivot({0.5f, anchor.y});
            view->rect().sizeDelta = {0, h};
            view->rect().anchoredPosition = {0, 0};
        } else {
            view->rect().Place(anchor, {0, 0}, {b.size.width * kUnitsPerDp, h});
        }
        GameObject* v = view->gameObject();
        // At 3 units a dp, a 250 dp box is 750 units and tall, with art above the texts. A 90 dp
        // banner is 270 units: title and tagline around the middle. A 50 dp one is 150 units and
        // shows just the title, centred.
        bool tall = h > 300;
        if (tall && drawArt) {
            GameObject* art = ui::CreateUiObject(v, "Art");
            art->GetComponent<ui::RectTransform>()->Place({0.5f, 1}, {0, -60}, {340, 340});
            drawArt(art, b.creative, 320);
        }
        // Texts of at least 12 dp (36 units); a short banner gives up its tagline.
        const bool roomy = tall || h >= 170;
        ui::Label(v, "Title", b.creative.title, tall ? 70 : 52, Rgba::White(),
                  {0.5f, tall ? 0.0f : 0.5f},
                  {0, tall    ? 190.0f
                      : roomy ? 22.0f
                              : 0.0f},
                  {800, 80}, true, false, ui::Wrap::AtBox)
            ->shadow = true;
        if (roomy)
            ui::Label(v, "Tagline", b.creative.tagline, tall ? 40 : 36,
                      Rgba::White().WithAlpha(0.9f), {0.5f, tall ? 0.0f : 0.5f},
                      {0, tall ? 100.0f : -40.0f}, {820, 56}, false, false, ui::Wrap::AtBox);
        AdTag(v, {0, 1}, {12, -12}, 1.2f);
    }
}

}  // namespace sandsmash::ads
