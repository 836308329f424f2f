// An engine test with the shell's services in a known state: settings with a
// temporary data directory, a house-ads network that fills every load after
// one second, the ads switch on, and every analytics event recorded in order
// with the frame it was sent in and the loader's requested scene at that time.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/services/Ads.h"
#include "engine/services/AdsFacade.h"
#include "engine/services/Analytics.h"
#include "engine/services/Settings.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {

struct SentEvent {
    std::string name, param, value;
    int64_t frame;
    std::string requested;  // the loader's requested scene when the event was sent
};

class ShellTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static ads::HouseAdsNetwork& net() { return ads::HouseAdsNetwork::Instance(); }

    // Bounded wait for something a worker thread does.
    template <class F>
    static bool Eventually(F f, double seconds = 10) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (f()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return f();
    }

    // Lines of the log (any level) in order, keeping only those in `wanted`.
    std::vector<std::string> LinesAmong(const std::vector<std::string>& wanted) const;

    Settings settings;
    std::vector<SentEvent> events;
    std::vector<std::string> loads;  // ad unit identifiers, in the order loads started
};

}  // namespace sandsmash::testing
