#pragma once

#include <QtGlobal>

#include <algorithm>

namespace pellavo::test {

// Bounds of the tests that only measure time are this many times longer where
// the build says so: the checked build (sanitizers) runs several times slower
// and sets PELLAVO_TEST_TIME_SCALE for every test.
inline int timeScale() { return std::max(1, qEnvironmentVariableIntValue("PELLAVO_TEST_TIME_SCALE")); }

}  // namespace pellavo::test
