// The test programs' watchdog: a test that hangs stops its program, named,
// instead of holding its suite until the suite's own time runs out.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <chrono>
#include <thread>

namespace {

// Run only by the test below, in a child of this program.
TEST(TestWatchdog, DISABLED_SleepsPastItsBound) { std::this_thread::sleep_for(std::chrono::minutes(10)); }

TEST(TestWatchdog, AHangingTestStopsItsProgramNamingIt) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELLAVO_TEST_BOUND"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=TestWatchdog.DISABLED_SleepsPastItsBound"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    // The test sleeps ten minutes: what ends it within two was the watchdog,
    // which names it.
    ASSERT_TRUE(child.waitForFinished(120000)) << "the hanging test was not stopped";
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(child.readAllStandardError().contains(
        "TestWatchdog.DISABLED_SleepsPastItsBound: still running after 1 s"));
}

}  // namespace
