// Tables of the user-defined reports: reportes and its four detail tables.
// Readers address their columns by position, so the order is a format.
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::reports {

void declareReportTables(schema::Catalog& catalog);

}  // namespace pellavo::reports
