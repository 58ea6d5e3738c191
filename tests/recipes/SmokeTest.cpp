/*
 * Passes once the test program links and starts, checking no behaviour.
 */
#include <gtest/gtest.h>
TEST(Recipes, Links) { SUCCEED(); }
