// The test programs' watchdog: a test that hangs stops its program, named,
// instead of holding its suite until the suite's own time runs out.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <chrono>
#include <thread>

namespace {

// Run only by the test below, in a child of this program.
TEST(TestWatchdog, DISABLED_SleepsPastItsBound) { std::this_thread::sleep_for(std::chrono::seconds(20)); }

TEST(TestWatchdog, AHangingTestStopsItsProgramNamingIt) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELLAVO_TEST_BOUND"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=TestWatchdog.DISABLED_SleepsPastItsBound"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(15000)) << "the hanging test was not stopped";
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(child.readAllStandardError().contains(
        "TestWatchdog.DISABLED_SleepsPastItsBound: still running after 1 s"));
}

}  // namespace
