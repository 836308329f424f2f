#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/services/OsServices.h"
#include "engine/services/Settings.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/CaseName.h"

namespace sandsmash::testing {
namespace {

struct UrlCase {
    const char* address;
    bool ok;
};
class Urls : public ::testing::TestWithParam<UrlCase> {};
TEST_P(Urls, OnlyPlainHttpAndHttpsAreOpened) {
    EXPECT_EQ(Application::IsOpenableUrl(GetParam().address), GetParam().ok) << GetParam().address;
}
INSTANTIATE_TEST_SUITE_P(Table, Urls,
                         ::testing::Values(UrlCase{"https://example.com/privacy", true},
                                           UrlCase{"http://example.com/?id=com.sandsmash.collection", true},
                                           UrlCase{"HTTPS://EXAMPLE.COM", true},
                                           UrlCase{"https://a.b/$(id);rm${IFS}-rf", true},  // never seen by a shell
                                           UrlCase{"file:///etc/passwd", false},
                                           UrlCase{"javascript:alert(1)", false},
                                           UrlCase{"market://details?id=x", false},
                                           UrlCase{"https://", false},
                                           UrlCase{"https://a b", false},
                                           UrlCase{"https://a\nb", false},
                                           UrlCase{"--help", false},
                                           UrlCase{"", false}),
                         [](const auto& info) { return CaseName(info.param.address, info.index); });

class OsServicesTest : public EngineTest {
protected:
    void TearDown() override {
        Application::SetOpener(nullptr);
        Application::ResetQuit();
        EngineTest::TearDown();
    }
};

TEST_F(OsServicesTest, OpenerGetsTheAddressAndRefusalsNeverReachIt) {
    std::vector<std::string> opened;
    Application::SetOpener([&](const std::string& a) {
        opened.push_back(a);
        return true;
    });
    EXPECT_TRUE(Application::OpenURL("https://example.com/a?b=c"));
    EXPECT_FALSE(Application::OpenURL("file:///etc/passwd"));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a?b=c"}));
    EXPECT_EQ(log->Count("OpenURL refused \"file:///etc/passwd\": only http and https addresses without spaces are opened"), 1);
}

TEST_F(OsServicesTest, LogLinesShowNoQueryUserOrControlCharacters) {
    Application::SetOpener([](const std::string&) { return true; });
    EXPECT_TRUE(Application::OpenURL("https://me:secret@example.com/page?token=abc#top"));
    EXPECT_EQ(log->Count("Opening https://example.com/page"), 1);
    EXPECT_FALSE(Application::OpenURL("x\n[error] forged\x1b[2J"));
    EXPECT_EQ(log->Count("OpenURL refused \"x\\n[error] forged\\x1b[2J\": only http and https addresses without spaces "
                         "are opened"),
              1);
}

TEST_F(OsServicesTest, XdgOpenGetsTheAddressAsOneArgumentWithoutAShell) {
    // A stand-in xdg-open on PATH writes out the arguments it was given.
    std::string bin = temp->File("bin");
    std::filesystem::create_directories(bin);
    std::string out = temp->File("args.txt");
    {
        std::ofstream script(bin + "/xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out << ".tmp' && mv '" << out << ".tmp' '" << out
               << "'\n";
    }
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    std::string address = "https://example.com/$(touch${IFS}" + temp->File("pwned") + ");x`id`";
    bool started = Application::OpenURL(address);
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(started);
    for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream f(out);
    std::string count, arg;
    std::getline(f, count);
    std::getline(f, arg);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(arg, address);
    EXPECT_FALSE(std::filesystem::exists(temp->File("pwned")));
}

TEST_F(OsServicesTest, QuitAndPackageIdentifier) {
    EXPECT_FALSE(Application::quitRequested());
    Application::Quit();
    EXPECT_TRUE(Application::quitRequested());
    Settings s = Settings::Current();
    Settings changed = s;
    changed.packageId = "com.example.test";
    Settings::SetCurrent(changed);
    EXPECT_EQ(Application::identifier(), "com.example.test");
    Settings::SetCurrent(s);
}

TEST_F(OsServicesTest, ClearCacheEmptiesTheCacheFolder) {
    Settings s = Settings::Current();
    Settings changed = s;
    changed.dataDir = temp->path().string();
    Settings::SetCurrent(changed);
    std::filesystem::create_directories(temp->File("cache/x"));
    std::ofstream(temp->File("cache/x/file")) << "data";
    EXPECT_TRUE(Caching::ClearCache());
    EXPECT_FALSE(std::filesystem::exists(temp->File("cache")));
    Settings::SetCurrent(s);
}

}  // namespace
}  // namespace sandsmash::testing
