#include "StockSql.h"

#include "BenchSupport.h"
#include "core/db/Connection.h"

namespace pellavo::bench {

void sqlProyeccion(db::Connection& c) {
    const qint64 pres = c.scalar(QStringLiteral("select max(id) from prescripcion")).toLongLong();
    bench::readAll(c, QStringLiteral("SELECT d.Alimento, Sum(d.kilos), d.id_alimento FROM prescripcion_detalle_alimentos "
                                     "AS d, prescripcion_Viajes AS p WHERE d.id_viaje=p.id_viaje and d.id_prescripcion = "
                                     "p.id_prescripcion and d.id_prescripcion = ? GROUP BY d.alimento, d.id_alimento"),
                   {pres});
    bench::readAll(c, QStringLiteral("select p.id_con, p.id_ali, a.nombre, p.prop from prescripcion_detalle_concentrado p, "
                                     "prescripcion_alimentos a where p.id_prescripcion = a.id_prescripcion and p.id_ali = "
                                     "a.id_alim and a.id_prescripcion = ?"),
                   {pres});
    bench::readAll(c, QStringLiteral("select id, alimento, concentrado, mezcla, ms from alimentos"));
    bench::readAll(c, QStringLiteral("select d.Id_Alim, sum(d.Cantidad) from Movimientos_Stock m, "
                                     "detalle_Movimiento_Stock d where m.id = d.id group by d.Id_Alim"));
    bench::readAll(c, QStringLiteral("select id_alim, sum(Kg_Real) from lectura_carga group by id_alim"));
    bench::readAll(c, QStringLiteral("select * from stock_compra order by id_alim, id"));
}

}  // namespace pellavo::bench
