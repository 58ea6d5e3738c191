#include "stock/StockTables.h"

#include "core/db/Connection.h"
#include "core/schema/Schema.h"
#include "core/vb/VbError.h"

namespace pellavo::stock {

using schema::Type;

void declareStockTables(schema::Catalog& c) {
    const QString v = QStringLiteral("3.2.5");

    // An older voucher layout (no Compra) goes whole; the pass recreates it.
    c.stepBefore(QStringLiteral("Comprobando Movimientos_Stock"), [](schema::UpgradeContext& ctx) {
        if (!ctx.conn.tableExists(QStringLiteral("Movimientos_Stock"))) return;
        if (ctx.conn.columnNames(QStringLiteral("Movimientos_Stock")).contains(QStringLiteral("Compra"),
                                                                                  Qt::CaseInsensitive))
            return;
        if (ctx.conn.tableExists(QStringLiteral("detalle_Movimiento_Stock")))
            ctx.conn.execute(QStringLiteral("DROP TABLE detalle_Movimiento_Stock"));
        ctx.conn.execute(QStringLiteral("DROP TABLE Movimientos_Stock"));
    });

    // Voucher headers, read by position. Yes/no flags give the kind:
    // Ingreso+Compra, Ingreso+Produccion, Ingreso+Recuento, Egreso+Recuento.
    c.table("Movimientos_Stock")
        .createdSince(v)
        .column("id", Type::AutoId)
        .column("Descripcion", Type::Text, 255)
        .column("N_Operacion", Type::Text, 255)
        .column("Fecha", Type::DateTime)
        .column("Ingreso", Type::YesNo)
        .column("Egreso", Type::YesNo)
        .column("Compra", Type::YesNo)
        .column("Produccion", Type::YesNo)
        .column("Recuento", Type::YesNo)
        .column("TotKg", Type::Text, 255)   // footer text or plain sum
        .column("TotPre", Type::Text, 255)  // footer text or plain sum
        .index({"Fecha"});

    // Voucher lines; they go with their header. id_linea, appended last,
    // keys a line of its own (a voucher may hold two lines of one feed).
    c.table("detalle_Movimiento_Stock")
        .createdSince(v)
        .column("id", Type::Long)
        .column("Id_Alim", Type::Long)
        .column("Cantidad", Type::Currency)
        .column("Precio_Uni", Type::Currency)
        .column("Total", Type::Currency)
        .column("Nombre", Type::Text, 255)
        .column("id_linea", Type::AutoId).since(v)
        .relation("Relation1", {"id"}, "Movimientos_Stock", {"id"})
        .index({"id"})
        // Covering the balance's sums by feed (the lines of one feed in voucher order).
        .index({"Id_Alim", "id", "Cantidad", "Precio_Uni"}, QStringLiteral("detalle_Movimiento_Stock_saldo"))
        // Older line tables may still carry two unused columns.
        .step(QStringLiteral("Quitando columnas viejas de detalle_Movimiento_Stock"),
              [](schema::UpgradeContext& ctx) {
                  const QStringList have = ctx.conn.columnNames(QStringLiteral("detalle_Movimiento_Stock"));
                  for (const QString& col : {QStringLiteral("id_conc"), QStringLiteral("id_mezc")}) {
                      if (!have.contains(col, Qt::CaseInsensitive)) continue;
                      try {
                          ctx.conn.execute(QStringLiteral("ALTER TABLE detalle_Movimiento_Stock DROP COLUMN ") + col);
                      } catch (const VbError&) {
                      }
                  }
              });

    // Position 3 of the purchase lots was named "libre" and held nothing; it
    // now holds the id_linea of the voucher line that opened the lot.
    c.stepBefore(QStringLiteral("Comprobando stock_compra"), [](schema::UpgradeContext& ctx) {
        if (!ctx.conn.tableExists(QStringLiteral("stock_compra"))) return;
        const QStringList have = ctx.conn.columnNames(QStringLiteral("stock_compra"));
        if (!have.contains(QStringLiteral("libre"), Qt::CaseInsensitive) ||
            have.contains(QStringLiteral("id_linea"), Qt::CaseInsensitive))
            return;
        if (ctx.conn.engine() == db::Engine::MySql)
            ctx.conn.execute(QStringLiteral("ALTER TABLE stock_compra CHANGE COLUMN libre id_linea INT NULL"));
        else
            ctx.conn.execute(QStringLiteral("ALTER TABLE stock_compra RENAME COLUMN libre TO id_linea"));
    });

    // FIFO purchase lots of a feed, oldest first by id. Position 3 is the
    // voucher line that opened the lot (empty on lots older than it).
    c.table("stock_compra")
        .column("id", Type::AutoId)
        .column("id_compra", Type::Long)
        .column("id_alim", Type::Long)
        .column("id_linea", Type::Long)
        .column("fecha_compra", Type::DateTime)
        .column("STK_FECHA", Type::Double)
        .column("STOCK_COMPRA", Type::Double)
        .column("restante", Type::Double)
        .column("precio_uni", Type::Double)
        .index({"id_alim", "restante"})
        .index({"id_compra"});
}

}  // namespace pellavo::stock
