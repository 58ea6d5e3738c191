/*
 * Passes once the test program compiles and links; it checks no behaviour.
 */
#include <gtest/gtest.h>

#include "reports/sharing/ReportSharing.h"

TEST(ReportSharingLibrary, Links) { SUCCEED(); }
