// MySQL/MariaDB engine: the decisions that need no server.
#pragma once
#include <QtCore/QString>

namespace pellavo::db::mysql {

// Raises the provider error unless the server's lower_case_table_names value
// is 1: the program spells the same table name in varying case.
void checkLowerCaseTableNames(const QString& serverValue);

// ADO error number for a server or client error code.
int adoErrorNumber(unsigned code);

}  // namespace pellavo::db::mysql
