// Helpers shared by the benchmarks.
#pragma once

namespace pellavo::bench {

// Makes the offscreen QApplication the screen benchmarks need; false when
// another kind of application object already exists.
bool ensureApp();

}  // namespace pellavo::bench
