// Listener lists for the static game events: a listener subscribes while its
// component is enabled and unsubscribes with the token it got, so a scene's
// panels never hear a later scene's events.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace sandsmash {

template <class... Args>
class ListenerList {
public:
    using Token = uint64_t;

    Token Add(std::function<void(Args...)> f) {
        entries_.push_back({++next_, std::move(f)});
        return next_;
    }
    void Remove(Token token) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->first == token) {
                entries_.erase(it);
                return;
            }
    }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void Clear() { entries_.clear(); }
    // In subscription order; a listener may add or remove listeners (the copy keeps this call safe).
    void Invoke(Args... args) const {
        if (entries_.empty()) return;
        auto snapshot = entries_;
        for (auto& e : snapshot) e.second(args...);
    }

private:
    std::vector<std::pair<Token, std::function<void(Args...)>>> entries_;
    Token next_ = 0;
};

}  // namespace sandsmash
