// Comprobar_Tablas: brings a company database to the program's schema version.
//
// Every pass: steps before, then per table (in catalog order) create it when
// missing or append its missing columns at the end in declared order, each
// followed by its fix-ups; then relations, indexes, table steps, steps after,
// and the version is recorded. DDL runs outside transactions (MySQL commits
// DDL by itself); on SQLite an appended column and its fix-ups share one
// transaction. Every step probes before it acts, so a second pass changes
// nothing.
//
// SQLite cannot add a constraint to an existing table, nor an autonumber or
// key column: such a change rebuilds the table (new table in the same column
// order, rows copied, old table dropped, new one renamed, its indexes and
// triggers recreated), with foreign keys switched off while it runs.
// Relations added to existing tables do not check the rows already stored
// (MySQL: FOREIGN_KEY_CHECKS off while the constraint is added), so old
// orphan rows never block an upgrade; new writes are checked. A relation
// declared with dropOrphans first deletes those rows.
#pragma once
#include <QtCore/QString>
#include <functional>

#include "core/schema/Schema.h"

namespace pellavo::db {
class Connection;
}

namespace pellavo::schema {

// Progress of an upgrade: step of total, and what is being done.
using Progress = std::function<void(int step, int total, const QString& text)>;

// Raised (as VbError) for a database written by a newer program.
inline constexpr int kNewerDatabaseError = -2147221504 + 513;  // vbObjectError + 513

// The text stored in table Version, "" when the table is missing or empty.
QString storedVersion(db::Connection& conn);
// Replaces the row of table Version (created when missing).
void writeVersion(db::Connection& conn, const QString& version);

// With skip false, returns at once when the stored version equals the
// program's; otherwise upgrades. A newer stored version raises
// kNewerDatabaseError naming both versions, in every case.
void Comprobar_Tablas(db::Connection& conn, const Catalog& catalog, bool skip, const Progress& progress = {},
                      const QString& version = programVersion());

// Creates a table at its first form (columns of version 0 and the relations
// whose tables exist) and adds its seed rows.
void createBaseTable(db::Connection& conn, const Catalog& catalog, const Table& table);
// The table's seed rows (values of its first-form columns), in one
// transaction.
void addSeedRows(db::Connection& conn, const Table& table);

// Schema statements are engine SQL, not Access SQL: the rewrite stays off
// while the object lives.
class NativeSql {
public:
    explicit NativeSql(db::Connection& c);
    ~NativeSql();
    NativeSql(const NativeSql&) = delete;
    NativeSql& operator=(const NativeSql&) = delete;

private:
    db::Connection& m_conn;
    bool m_was;
};

// Procedures of later subsystems that some upgrade steps call; each is a
// no-op until its owner registers it. The reading procedures work on the
// connection being upgraded, which need not be Conexion_Principal.
struct UpgradeHooks {
    std::function<void(const QString& herdId, qint32 priority)> Reordena_Rodeos;
    std::function<void(db::Connection& conn)> Completar_Kg_Prescriptos;
    std::function<void(db::Connection& conn, qint32 id, qint32 idPrg, qint32 idPres)> Cargar_Descarga_Viaje;
};
UpgradeHooks& upgradeHooks();

namespace hooks {
void Reordena_Rodeos(const QString& herdId, qint32 priority);
void Completar_Kg_Prescriptos(db::Connection& conn);
void Cargar_Descarga_Viaje(db::Connection& conn, qint32 id, qint32 idPrg, qint32 idPres);
}  // namespace hooks

}  // namespace pellavo::schema
