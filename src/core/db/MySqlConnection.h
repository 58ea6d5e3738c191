// MySQL/MariaDB engine: the decisions that need no server.
#pragma once
#include <QtCore/QString>

#include <functional>

namespace pellavo::db {
class Connection;
}

namespace pellavo::db::mysql {

// Raises the provider error unless the server's lower_case_table_names value
// is 1: the program spells the same table name in varying case.
void checkLowerCaseTableNames(const QString& serverValue);

// ADO error number for a server or client error code.
int adoErrorNumber(unsigned code);

// The statements the session of `conn` (a MySQL connection or its report
// twin) has sent, as the server counts them (its Questions status), read by
// a statement of its own sent past every check, which counts itself; and
// any other of the session's status counts so (Com_stmt_prepare). For
// tests and benchmarks; -1 on the other engine.
qint64 sessionQuestions(Connection& conn);
qint64 sessionStatus(Connection& conn, const QString& variable);

// From now on the report guard of `conn` (a report twin) checks and sends
// its reads as it does on a MySQL server, which has no compound statements,
// also on MariaDB: on one whose status has no Opened_views, as MySQL's has
// not (the session asks for a variable no server has), or on one that
// counts the views opened. For tests.
enum class ViewsCount { Missing, Counted };
void readAsOnMySql(Connection& conn, ViewsCount views = ViewsCount::Missing);

// For tests: called as a report read on a server goes, with the report
// session's id on the server (its CONNECTION_ID()): Prepared once its
// statement was prepared, before the guard's look-ups; Sending right before
// the statement goes to the server. The program installs none.
enum class ReportReadStep { Prepared, Sending };
std::function<void(ReportReadStep, unsigned long)>& reportReadHook();

}  // namespace pellavo::db::mysql
