// Memory budget of every screen. For each scene of the program's build list
// (asked from the program itself, so new screens are measured as they are
// added) it runs the program headless at 540 x 960 for 3600 frames and reads
// the resident memory it logs every 600 frames. Counters: peak_MB (peak
// resident over the run), at600_MB (resident after frame 600) and growth_MB
// (largest resident after frame 600 minus that). A scene over 150 MB peak or
// growing by more than 8 MB after frame 600 is reported as an error.
//
// SANDSMASH_MEMORY_FRAMES sets another frame count, SANDSMASH_APP another
// program; --benchmark_filter picks scenes (memory/FallingSand/).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double kPeakBudgetMb = 150;
constexpr double kGrowthBudgetMb = 8;
constexpr long long kSampleEvery = 600;

const char* App() {
    const char* env = std::getenv("SANDSMASH_APP");
    return env && *env ? env : SANDSMASH_APP;
}

// Runs the program with `args`, returning what it wrote to stdout and stderr.
bool Run(const std::vector<std::string>& args, std::string& output, int& status) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(App()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(App(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    waitpid(pid, &status, 0);
    return true;
}

long long Frames() {
    const char* env = std::getenv("SANDSMASH_MEMORY_FRAMES");
    const long long n = env ? std::atoll(env) : 3600;
    return n > 0 ? n : 3600;
}

void BM_ScreenMemory(benchmark::State& state, const std::string& scene) {
    const long long frames = Frames();
    double peakMb = 0, at600Mb = 0, growthMb = 0;
    for (auto _ : state) {
        char dirTemplate[] = "/tmp/sandsmash-memory-XXXXXX";
        const char* dir = mkdtemp(dirTemplate);
        if (!dir) {
            state.SkipWithError("no temporary directory");
            return;
        }
        std::string output;
        int status = 0;
        const bool ran = Run({"--headless", "--size", "540x960", "--scene", scene, "--frames",
                              std::to_string(frames), "--memory-every", std::to_string(kSampleEvery),
                              "--data-dir", dir},
                             output, status);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        if (!ran || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError(("the program failed on " + scene + ":\n" + output).c_str());
            return;
        }
        // "Memory after frame F: resident R KiB, peak P KiB"
        long long peak = 0, at600 = -1, maxAfter = 0;
        for (size_t pos = 0; (pos = output.find("Memory after frame ", pos)) != std::string::npos; ++pos) {
            long long frame = 0, resident = 0, linePeak = 0;
            if (std::sscanf(output.c_str() + pos, "Memory after frame %lld: resident %lld KiB, peak %lld KiB",
                            &frame, &resident, &linePeak) != 3)
                continue;
            peak = std::max(peak, linePeak);
            if (frame == kSampleEvery) at600 = resident;
            if (frame > kSampleEvery) maxAfter = std::max(maxAfter, resident);
        }
        if (peak == 0) {
            state.SkipWithError(("no memory lines from " + scene).c_str());
            return;
        }
        peakMb = double(peak) / 1024.0;
        at600Mb = at600 >= 0 ? double(at600) / 1024.0 : 0;
        growthMb = at600 >= 0 && maxAfter > 0 ? double(maxAfter - at600) / 1024.0 : 0;
    }
    state.counters["peak_MB"] = peakMb;
    state.counters["at600_MB"] = at600Mb;
    state.counters["growth_MB"] = growthMb;
    if (peakMb > kPeakBudgetMb || growthMb > kGrowthBudgetMb) {
        char why[160];
        std::snprintf(why, sizeof why, "%s over budget: peak %.1f MB (budget %.0f), growth after frame 600 %.1f MB (budget %.0f)",
                      scene.c_str(), peakMb, kPeakBudgetMb, growthMb, kGrowthBudgetMb);
        state.SkipWithError(why);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string list;
    int status = 0;
    if (!Run({"--list-scenes"}, list, status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "screen_memory_bench: %s --list-scenes failed\n%s", App(), list.c_str());
        return 1;
    }
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        const std::string scene = list.substr(start, end - start);
        if (!scene.empty())
            benchmark::RegisterBenchmark(("memory/" + scene).c_str(), BM_ScreenMemory, scene)
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
        start = end + 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
