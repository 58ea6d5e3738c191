#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "core/services/CNumbers.h"
#include "core/services/LocalTime.h"
#include "core/ui/Modal.h"
#include "core/ui/ScreenWatch.h"
#include "core/ui/SessionEnd.h"

namespace {

// Stops the test program when one step (a test, or what runs between two
// tests) goes on past PELLAVO_TEST_BOUND seconds, naming it: a test that
// hangs then fails on its own instead of holding its whole suite until the
// suite's time runs out, unnamed. Without the variable (a program run by
// hand, under a debugger) nothing is watched.
class Watchdog : public ::testing::EmptyTestEventListener {
public:
    explicit Watchdog(int seconds) : m_bound(seconds) {
        m_thread = std::thread([this] { watch(); });
    }

    void OnTestStart(const ::testing::TestInfo& t) override { mark(name(t)); }
    void OnTestEnd(const ::testing::TestInfo& t) override { mark("what follows " + name(t)); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    static std::string name(const ::testing::TestInfo& t) {
        return std::string(t.test_suite_name()) + "." + t.name();
    }
    void mark(std::string what) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_what = std::move(what);
        m_since = std::chrono::steady_clock::now();
    }
    void watch() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_done; })) {
            if (std::chrono::steady_clock::now() - m_since < std::chrono::seconds(m_bound)) continue;
            std::fprintf(stderr, "\n%s: still running after %d s; the test program stops here.\n",
                         m_what.c_str(), m_bound);
            std::fflush(stderr);
            std::fflush(stdout);
            std::abort();
        }
    }

    const int m_bound;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_what = "the set-up before the first test";
    std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now();
    bool m_done = false;
    std::thread m_thread;
};

// Every test starts with the program not ending: a test that closed every
// window leaves the next one as it found it.
class FreshStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { pellavo::ui::setEveryWindowClosing(false); }
};

}  // namespace

int main(int argc, char** argv) {
    // A child desk's name spaces: before any thread.
    pellavo::test::prepareChildBeforeThreads();
    pellavo::core::fixLocalTimeZone();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Exchanges that take the machine's proxy settings would send the tests'
    // requests (all to 127.0.0.1) to whatever proxy the environment names.
    for (const char* proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(proxy);
    QApplication app(argc, argv);
    pellavo::core::keepCNumbers();  // as the program does
    pellavo::ui::watchScreens();     // as the program does
    pellavo::ui::answerTheDesktopSession();  // as the program does: a logout's requests taken
    // Run again as another desk: play the role, run no tests.
    if (const auto code = pellavo::test::runChildRole(QApplication::arguments().mid(1))) return *code;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
    const int bound = qEnvironmentVariableIntValue("PELLAVO_TEST_BOUND");
    if (bound > 0 && !::testing::GTEST_FLAG(list_tests))
        ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(bound));
    return RUN_ALL_TESTS();
}
