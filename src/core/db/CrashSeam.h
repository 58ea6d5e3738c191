#pragma once

#include "core/db/Connection.h"

// A point inside a write transaction where the crash tests stop a save, or
// where the lock tests let another desk go. The program never installs a
// hook: every call is a test of an empty pointer.
namespace pellavo::db::seam {

enum class Point {
    Write,   // a statement that changed rows ran inside an open transaction
    Commit,  // the outermost commit is about to be sent
    Retry,   // another desk's lock stopped the transaction, which is rolled back and runs again
};

using Hook = void (*)(Point point, Engine engine);

// Installs the hook (nullptr removes it). Tests only.
void install(Hook hook);

namespace detail {
extern Hook g_hook;
}

inline void reach(Point point, Engine engine) {
    if (detail::g_hook) detail::g_hook(point, engine);
}

}  // namespace pellavo::db::seam
