#include <gtest/gtest.h>

TEST(Shell, Links) { SUCCEED(); }
