// The one way a game offers a reward for a watched video: the reward replaces
// whatever listener the previous offer left on the rewarded-ad controller,
// then the video is asked for. The reward runs only when a video is watched to
// its reward; a failed, skipped or missing video gives no notice and the offer
// stays open. Bind the reward through a handle (ui::Call), since it may run
// after its screen is gone.
#pragma once

#include <functional>

namespace sandsmash::kit {

// Without a running controller: `whenNoController` as one warning line (none when it
// is null), and nothing else.
void OfferRewardedVideo(std::function<void()> reward, const char* whenNoController);

}  // namespace sandsmash::kit
