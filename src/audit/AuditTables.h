// Tables owned by the trip audit: the modification history of corrected
// reading lines.
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::audit {

void declareAuditTables(schema::Catalog& catalog);

}  // namespace pellavo::audit
