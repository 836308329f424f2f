// Timed routines as C++20 coroutines, owned by a component:
//
//   Routine LoadingSequence() {
//       loadingScreen->SetActive(true);
//       co_await Wait(1);          // scaled seconds
//       co_await NextFrame();      // one frame
//   }
//   StartRoutine(LoadingSequence());
//
// The routine runs at once up to its first co_await, then the engine resumes it
// between Update and LateUpdate when its wait is over (never in the frame it
// suspended). It ends with its owner's destruction or deactivation, or on a stop call.
// Write routines as member functions; a lambda coroutine must not capture by reference.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

namespace sandsmash {

namespace routine_detail {
double Now(bool scaled);
int64_t Frame();
void ReportException();
}  // namespace routine_detail

enum class RoutineWait { None, Seconds, RealSeconds, Until };

class Routine {
public:
    struct promise_type {
        RoutineWait wait = RoutineWait::None;
        double until = 0;
        int64_t suspendedFrame = 0;
        std::function<bool()> predicate;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { routine_detail::ReportException(); }
    };
    using HandleType = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(HandleType h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    // Hands the coroutine over to the engine.
    HandleType Release() { return std::exchange(handle_, {}); }

private:
    HandleType handle_;
};

namespace routine_detail {
struct Awaiter {
    RoutineWait kind;
    double seconds;
    std::function<bool()> predicate;

    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::HandleType h) {
        auto& p = h.promise();
        p.wait = kind;
        p.suspendedFrame = Frame();
        p.until = kind == RoutineWait::Seconds       ? Now(true) + seconds
                  : kind == RoutineWait::RealSeconds ? Now(false) + seconds
                                                     : 0;
        p.predicate = std::move(predicate);
    }
    void await_resume() const noexcept {}
};
}  // namespace routine_detail

// Wait this many seconds of scaled time (never wakes while the time scale is 0).
inline routine_detail::Awaiter Wait(double seconds) {
    return {RoutineWait::Seconds, seconds, nullptr};
}
// Wait this many seconds of real time, whatever the time scale.
inline routine_detail::Awaiter WaitRealtime(double seconds) {
    return {RoutineWait::RealSeconds, seconds, nullptr};
}
// Resume in the next frame.
inline routine_detail::Awaiter NextFrame() { return {RoutineWait::None, 0, nullptr}; }
// Resume in the first later frame in which the condition holds.
inline routine_detail::Awaiter WaitUntil(std::function<bool()> condition) {
    return {RoutineWait::Until, 0, std::move(condition)};
}

using RoutineId = uint64_t;

}  // namespace sandsmash
