// The stack-ball sound effects, synthesised once and shared: a bounce tick,
// a ring crunch, a brighter crunch while invincible, the death crash and the
// finish fanfare.
#pragma once

#include <memory>

namespace sandsmash {

class AudioClip;

namespace StackSounds {
std::shared_ptr<AudioClip> Bounce();
std::shared_ptr<AudioClip> Destroy();
std::shared_ptr<AudioClip> InvincibleDestroy();
std::shared_ptr<AudioClip> Dead();
std::shared_ptr<AudioClip> Win();
}  // namespace StackSounds

}  // namespace sandsmash
