// The remote-configuration client's stored state, as a damaged file or an
// earlier run with a wrong clock may have left it: loaded, used, saved again.
#include <cstdint>
#include <cstdlib>

#include "engine/services/RemoteConfig.h"
#include "fuzz/FuzzSupport.h"

using namespace sandsmash;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    static const std::filesystem::path dir = fuzz::Scratch() / "state";
    std::filesystem::create_directories(dir);
    fuzz::WriteFile(dir / "remote_config.json", fuzz::Text(data, size));
    RemoteConfigClient client(dir.string(), RemoteConfigSettings{"file:///nonexistent", 1});
    if (!client.SetDefaultsAsync({}).Wait(10)) std::abort();  // the state is read first
    const auto now = WallClock::now();
    ConfigInfo info = client.Info();
    // Loaded times are never in the future, nor a throttle beyond its cap.
    if (info.fetchTime > now + std::chrono::seconds(1) ||
        info.throttledEndTime > now + std::chrono::seconds(static_cast<long>(RemoteConfigClient::kMaxThrottleSeconds) + 1))
        std::abort();
    client.GetValue("IsAdsEnableGoogle_Version5").BooleanValue();
    if (!client.ActivateAsync().Wait(10)) std::abort();
    return 0;
}
