// The bare statements of one stock projection, for the benches that time the
// stock alarm or the projection beside the SQL it needs.
#pragma once

namespace pellavo::db {
class Connection;
}

namespace pellavo::bench {

// The newest prescription, its consumption, the concentrates' breakdown, the
// kinds and the grouped balance with its lots, each read to the end.
void sqlProyeccion(db::Connection& c);

}  // namespace pellavo::bench
