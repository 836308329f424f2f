// What the sand-ball levels draw and play that is made in code: the ball
// skins (their meshes, shop icons and prices), the sand texture and the
// synthesised sounds (win jingle, a ball dropping into the cup, a hard hit,
// the music loop). Each is made once and shared.
#pragma once

#include <memory>
#include <vector>

#include "sandball/Shop.h"

namespace sandsmash {

class AudioClip;
class Image;
class Mesh;

namespace SandBallAssets {

// Every skin in shop order; "default" (a plain ball) is free.
const std::vector<std::shared_ptr<BallDATA>>& Skins();
std::shared_ptr<Mesh> DefaultBallMesh();

// Fine grain over white, to tint with the sand colour.
std::shared_ptr<Image> SandTexture();

std::shared_ptr<AudioClip> WinSound();
std::shared_ptr<AudioClip> BallSound();
std::shared_ptr<AudioClip> HitSound();
std::shared_ptr<AudioClip> Music();

}  // namespace SandBallAssets
}  // namespace sandsmash
