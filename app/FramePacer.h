// Keeps a window at the display's refresh rate. Where the driver honours vsync
// the swap already waits and a frame takes about a period, so nothing is added;
// otherwise (virtual displays, some drivers) the loop sleeps to the next
// deadline instead of spinning. The clock and the sleep are passed in, so tests
// can drive it with made-up frame times.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace sandsmash {

class FramePacer {
public:
    using Clock = std::function<double()>;       // seconds, monotonic
    using Sleep = std::function<void(double)>;   // seconds

    explicit FramePacer(double hz, Clock now = SteadyNow, Sleep sleep = SleepFor)
        : period_(1.0 / (hz > 0 ? hz : 60.0)), now_(std::move(now)), sleep_(std::move(sleep)) {}
    double period() const { return period_; }

    // Call right after the frame is presented.
    void EndFrame() {
        const double now = now_();
        if (next_ == 0) {
            next_ = now + period_;
            last_ = now;
            return;
        }
        const double raw = now - last_;  // this frame's work and swap
        rawAverage_ = rawAverage_ == 0 ? raw : rawAverage_ * 0.9 + raw * 0.1;
        const bool swapWaits = rawAverage_ >= 0.9 * period_;
        if (!swapWaits && now < next_) {
            sleep_(next_ - now);
            next_ += period_;
        } else {
            next_ = now + period_;  // late, or paced by the swap: the rhythm starts again here
        }
        last_ = now_();
    }

    static double SteadyNow() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    static void SleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

private:
    double period_;
    Clock now_;
    Sleep sleep_;
    double next_ = 0, last_ = 0, rawAverage_ = 0;
};

}  // namespace sandsmash
