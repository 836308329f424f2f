// Pictures drawn by our own code: anti-aliased discs, rings, rounded boxes,
// stars, gradients and a small set of flat icons, as images ready for sprites
// or UI images. Everything is white-on-transparent unless a colour is given, so
// the drawing can tint it.
//
//   auto ball = Shapes::SpriteOf(Shapes::Circle(128, Rgba::Hex(0xFF7A45)));
//   auto icon = Shapes::SpriteOf(Shapes::Icon(Shapes::IconKind::Home, 128));
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/Color.h"
#include "common/Vec.h"
#include "engine/render/Image.h"

namespace sandsmash::Shapes {

// Top colour at the top row, bottom colour at the bottom row; bilinear, clamped.
std::shared_ptr<Image> VerticalGradient(Rgba top, Rgba bottom, int height = 256);
std::shared_ptr<Image> Circle(int size, Rgba color = Rgba::White());
std::shared_ptr<Image> Ring(int size, float thickness, Rgba color = Rgba::White());
std::shared_ptr<Image> RoundedRect(int width, int height, float radius, Rgba color = Rgba::White());
std::shared_ptr<Image> Star(int size, int points = 5, float innerRatio = 0.45f, Rgba color = Rgba::White());
// A filled polygon, points in fractions of the image (origin bottom-left).
std::shared_ptr<Image> Polygon(int width, int height, const std::vector<Vec2>& points,
                               Rgba color = Rgba::White());
// A soft round glow (white centre fading to transparent): particles, highlights.
std::shared_ptr<Image> SoftDot(int size);
// A paint splash: a wobbly blob with a few droplets around it, the same for
// the same seed (decals where something lands).
std::shared_ptr<Image> Splat(int size, uint32_t seed = 1);

enum class IconKind { Play, Pause, Home, Restart, Settings, SoundOn, SoundOff, Close, Check, Lock,
                      Star, Heart, Coin, Plus, Back, Next, Gift, Sad };
std::shared_ptr<Image> Icon(IconKind kind, int size = 128, Rgba color = Rgba::White());

// A sprite covering the whole image, pivot at the centre.
std::shared_ptr<Sprite> SpriteOf(std::shared_ptr<Image> image, float pixelsPerUnit = 100.0f,
                                 Vec2 pivot = {0.5f, 0.5f});

}  // namespace sandsmash::Shapes
