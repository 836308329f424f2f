// Static multicast events: listeners run in the order they were added.
//   static inline Event<> OnRewardedGiven;
//   OnRewardedGiven.RemoveAllListeners(); OnRewardedGiven.AddListener([] { ... });
#pragma once

#include <functional>
#include <vector>

namespace sandsmash {

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    void AddListener(Listener listener) { listeners_.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners_.clear(); }
    size_t ListenerCount() const { return listeners_.size(); }
    bool empty() const { return listeners_.empty(); }

    // Listeners added while invoking wait for the next invocation; a listener may
    // remove all listeners (the copy keeps this invocation safe).
    void Invoke(Args... args) const {
        auto snapshot = listeners_;
        for (auto& l : snapshot) l(args...);
    }

private:
    std::vector<Listener> listeners_;
};

}  // namespace sandsmash
