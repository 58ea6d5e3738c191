/*
 * Stores the single hook that reach() tests and calls.
 */
#include "core/db/CrashSeam.h"

namespace pellavo::db::seam {

namespace detail {
Hook g_hook = nullptr;
}

// Replaces whatever hook was set before.
void install(Hook hook) { detail::g_hook = hook; }

}  // namespace pellavo::db::seam
