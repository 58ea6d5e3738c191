// The company database catalog: every owner's tables, in creation order.
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::shell {

// Declares every table of the company database; each subsystem adds its
// declaration function here.
void declareCompanyTables(schema::Catalog& catalog);

// Makes it the catalog of schema::companyCatalog() (call once at start-up).
void installCompanyCatalog();

}  // namespace pellavo::shell
