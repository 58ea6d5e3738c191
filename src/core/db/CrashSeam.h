#pragma once

#include "core/db/Connection.h"

// A point inside a write transaction where the crash tests stop a save.
// The program never installs a hook: every call is a test of an empty pointer.
namespace pellavo::db::seam {

enum class Point {
    Write,   // a statement that changed rows ran inside an open transaction
    Commit,  // the outermost commit is about to be sent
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
