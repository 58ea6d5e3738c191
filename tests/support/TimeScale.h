#pragma once

#include <QtGlobal>

#include <algorithm>

namespace pellavo::test {

// Bounds of the tests that only measure time are this many times longer where
// the build says so: the checked build (sanitizers) runs several times slower
// and sets PELLAVO_TEST_TIME_SCALE for every test.
inline int timeScale() { return std::max(1, qEnvironmentVariableIntValue("PELLAVO_TEST_TIME_SCALE")); }

// The longest a stop the program promises within `ms` (a time-out, a
// cancel, a time limit reached) may take in a test: with five seconds of
// room for a machine busy with other work, on the time scale. Short enough
// still to tell the stop from running on to a much later end (a peer that
// waits 30 s, a read limited to 20 s).
inline qint64 stopBoundMs(qint64 ms) { return (ms + 5000) * timeScale(); }

}  // namespace pellavo::test
