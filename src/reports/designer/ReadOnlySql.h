// The runner of report SQL the user types: the tester's run, the options'
// SQL, the filters' load SQL and the column listings. Everything goes through
// a read-only connection to the database in use, never through the main
// connection, with the same dialect rewrite and SQL functions.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>

#include "core/db/Connection.h"
#include "core/db/ReadOnly.h"

namespace pellavo::reports {

class ReadOnlySql {
public:
    // A read-only twin of `inUse` (SQLite file or MySQL schema), its reads
    // within `bounds`.
    explicit ReadOnlySql(const db::Connection& inUse, const db::ReadBounds& bounds = {});
    // The twin of the current main connection (G().Conexion_Principal).
    static ReadOnlySql forMain(const db::ReadBounds& bounds = {});
    // The bounds of the reads from now on (see db::setReadBounds).
    void setBounds(const db::ReadBounds& bounds) { db::setReadBounds(*m_conn, bounds); }

    // Runs one statement that reads and returns rows, read at once within
    // the bounds (read() below, without the cut flag and the watch). A
    // statement that would write or lock, or a second statement after ";",
    // raises err::ReadOnlyRefused with the refusal text, as does one that
    // reaches outside the query, shows the passwords on MySQL, is written
    // so that the check cannot read it as the server does, or keeps a Format
    // pattern MySQL writes otherwise (see db::openReadOnlyTwin; the
    // description says which); any other failure raises the engine's error.
    std::unique_ptr<db::Recordset> open(const QString& sql);

    // The statement's column names, from preparing it only: nothing runs,
    // and what open() refuses is refused here too. Its preparing runs under
    // the reads' time limit and the watch below, as a read's does.
    QStringList columns(const QString& sql);

    // The statement's rows read at once, up to the row bound (cut when it
    // gave more), within the time limit and under the watch below; refused
    // and failing as open() is, and raising err::ReadCancelled or
    // err::ReadTimedOut when it is stopped (see db::readRows).
    // A budget smaller than the bounds cuts the read at it.
    db::ReadRows read(const QString& sql, const db::ReadBudget& budget = {});
    // What the reads let breathe and ask for a cancel (ReportWait sets it).
    void setWatch(db::ReadWatch watch) { m_watch = std::move(watch); }

    db::Connection& connection() { return *m_conn; }

private:
    std::shared_ptr<db::Connection> m_conn;
    db::ReadWatch m_watch;
};

// "La consulta del reporte intenta modificar datos y no se ejecuta".
QString refusedText();

// The footer caption of a result cut at the row or byte bound.
inline const QString kTotalParcial = QStringLiteral("TOTAL PARCIAL");

}  // namespace pellavo::reports
