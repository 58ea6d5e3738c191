#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/services/CNumbers.h"
#include "core/services/LocalTime.h"

int main(int argc, char** argv) {
    pellavo::core::fixLocalTimeZone();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Exchanges that take the machine's proxy settings would send the tests'
    // requests (all to 127.0.0.1) to whatever proxy the environment names.
    for (const char* proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(proxy);
    QApplication app(argc, argv);
    pellavo::core::keepCNumbers();  // as the program does
    // Run again as another desk: play the role, run no tests.
    if (const auto code = pellavo::test::runChildRole(QApplication::arguments().mid(1))) return *code;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
