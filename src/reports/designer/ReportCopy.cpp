/*
 * Duplicates a stored report inside the database: the report row is read and inserted again to get
 * a new id, then each detail table is copied onto itself by an insert-select that swaps the old id
 * for the new one. The detail values never pass through the program.
 */
#include "reports/designer/ReportCopy.h"

#include <QtCore/QStringList>

#include "core/db/Connection.h"

namespace pellavo::reports {

namespace {

// detalle_reporte's columns after its id, in position order.
QString columnasOpcion() {
    QStringList c = {QStringLiteral("Opcion"), QStringLiteral("Nombre"), QStringLiteral("SQLdb")};
    // Each n adds four names, so n = 1 gives Filtro1,Tipo1,reemplazo1,SQL1. With the three names
    // before and subSqlDb after, the list has 44 columns.
    for (int n = 1; n <= 10; ++n) {
        const QString k = QString::number(n);
        c << QStringLiteral("Filtro") + k << QStringLiteral("Tipo") + k << QStringLiteral("reemplazo") + k
          << QStringLiteral("SQL") + k;
    }
    c << QStringLiteral("subSqlDb");
    return c.join(QLatin1Char(','));
}

}  // namespace

qint64 pegarReporte(db::Connection& conn, qint64 idCopiado, qint64 padre) {
    qint64 id = 0;
    db::runTransaction(conn, [&] {
        // Reset here because the transaction body may be run again, and an id from an earlier
        // attempt must not be returned when the report is gone by then.
        id = 0;
        auto rs = conn.open(QStringLiteral("select Nombre, Icono from reportes where Id = ?"), {idCopiado},
                            db::LockType::ReadOnly);
        if (rs->eof()) return;
        const QVariant nombre = rs->value(0), icono = rs->value(1);
        rs->close();
        conn.execute(QStringLiteral("insert into reportes (Nombre, Icono, Hijo) values (?, ?, ?)"),
                     {nombre, icono, padre != 0 ? QVariant(padre) : QVariant()});
        id = conn.lastInsertId();
        // The new id goes in as a number: both engines take it in the select list.
        const QString nuevo = QString::number(id), viejo = QString::number(idCopiado);
        const QString opcion = columnasOpcion();
        // The list stands in for %1 twice, as target and as source columns, so both sides always
        // agree in order.
        conn.execute(
            QStringLiteral("insert into detalle_reporte (id,%1) select %2,%1 from detalle_reporte where id = %3")
                .arg(opcion, nuevo, viejo));
        // orden itself is not copied; the rows are inserted in the sequence the original's orden
        // gives.
        conn.execute(QStringLiteral("insert into detalle_reporte_agrupa (Id, Opcion, campo, operacion) "
                                    "select %1, Opcion, campo, operacion from detalle_reporte_agrupa where Id = %2 "
                                    "order by orden")
                         .arg(nuevo, viejo));
        conn.execute(QStringLiteral("insert into detalle_reporte_grafico (Id, Opcion, Tipo_Grafico, Eje, Campo) "
                                    "select %1, Opcion, Tipo_Grafico, Eje, Campo from detalle_reporte_grafico "
                                    "where Id = %2")
                         .arg(nuevo, viejo));
        conn.execute(QStringLiteral("insert into detalle_reporte_totaliza (Id, Opcion, Id_Campo, campo, operacion) "
                                    "select %1, Opcion, Id_Campo, campo, operacion from detalle_reporte_totaliza "
                                    "where Id = %2")
                         .arg(nuevo, viejo));
    });
    return id;
}

}  // namespace pellavo::reports
