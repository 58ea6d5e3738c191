/*
 * Decides how result columns are totalled and moves equation texts between grid, frame and
 * database. modoDeColumna combines a column name's markers with the operation that
 * OperacionesGuardadas found for it. filasEcuacion reads the texts from the column tags,
 * guardarEcuaciones stores a list of them and aplicarEcuaciones puts it back into the tags. These
 * equation steps know a column by its position, so the lists must be in grid order.
 */
#include "reports/viewer/ColumnTotals.h"

#include "core/db/Connection.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/VbError.h"
#include "reports/viewer/GroupTotals.h"

namespace pellavo::reports {

ModoColumna modoDeColumna(const QString& nombre, const QString& operacionGuardada) {
    ModoColumna m;
    // The quote is tested first, so a name with both markers counts as a sum.
    if (nombre.contains(QLatin1Char('\''))) {
        m.icono = icono::Suma;
    } else if (nombre.contains(QLatin1Char('^'))) {
        m.icono = icono::Promedio;
    }
    // A stored operation overrides the marker: "Total'" with "Promedia" becomes an average. The
    // comparison is exact, so "suma" in lower case is taken as an equation.
    if (operacionGuardada == QLatin1String("Suma")) {
        m.icono = icono::Suma;
    } else if (operacionGuardada == QLatin1String("Promedia")) {
        m.icono = icono::Promedio;
    } else if (!operacionGuardada.isEmpty()) {
        m.icono = icono::Ecuacion;
        m.ecuacion = operacionGuardada;
    }
    return m;
}

OperacionesGuardadas::OperacionesGuardadas(db::Connection& conn, qint64 idReporte, int opcion) {
    auto rs = conn.open(QStringLiteral("select campo, operacion from detalle_reporte_totaliza "
                                       "where id = ? and opcion = ? order by id_campo"),
                        {idReporte, opcion}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        const QString campo = rs->value(0).toString().toLower();
        // A plain insert would replace the earlier entry; this check keeps the row with the lowest
        // id_campo.
        if (!m_porCampo.contains(campo)) m_porCampo.insert(campo, rs->value(1).toString());
    }
}

QString OperacionesGuardadas::de(const QString& campo) const { return m_porCampo.value(campo.toLower()); }

bool fijarModoColumna(ui::ReportGrid& grid, int columnaMenu, int icono) {
    if (columnaMenu <= 0 || columnaMenu >= grid.columnCount()) return false;
    grid.column(columnaMenu)->setIcon(icono);
    return true;
}

std::vector<FilaEcuacion> filasEcuacion(const ui::ReportGrid& grid) {
    std::vector<FilaEcuacion> out;
    out.reserve(size_t(grid.columnCount()));
    for (int i = 0; i < grid.columnCount(); ++i) {
        const ui::ReportColumn* c = grid.column(i);
        // The caption is filled in last, so a "%1" inside it stays as it is. A column without a
        // tag gives an empty text.
        out.push_back({QStringLiteral("(%1) %2").arg(i).arg(c->caption()), c->tag().toString()});
    }
    return out;
}

std::optional<int> ecuacionDemasiadoLarga(const QStringList& calculos) {
    for (int i = 0; i < calculos.size(); ++i)
        if (calculos[i].size() > kLargoOperacion) return i;
    return std::nullopt;
}

QString textoEcuacionLarga(int columna) {
    return QStringLiteral("La ecuación de la columna (%1) tiene más de %2 caracteres y no se puede guardar; "
                          "no se guardó ninguna ecuación")
        .arg(columna)
        .arg(kLargoOperacion);
}

int guardarEcuaciones(db::Connection& conn, qint64 idReporte, int opcion, const QStringList& calculos) {
    if (const std::optional<int> largo = ecuacionDemasiadoLarga(calculos))
        raise(err::TypeMismatch, textoEcuacionLarga(*largo));
    int escritas = 0;
    db::runTransaction(conn, [&] {
        // Reset inside the body so that the count stays right if the body is run again.
        escritas = 0;
        for (int i = 0; i < calculos.size(); ++i) {
            const qint64 n = conn.execute(QStringLiteral("update detalle_reporte_totaliza set operacion = ? "
                                                         "where id = ? and opcion = ? and id_campo = ?"),
                                          {calculos[i], idReporte, opcion, i});
            // With three texts and rows only for id_campo 0 and 2, the result is 2.
            if (n > 0) ++escritas;
        }
    });
    return escritas;
}

void aplicarEcuaciones(ui::ReportGrid& grid, int columnaMenu, const QStringList& calculos) {
    // Columns beyond the end of the list keep their tag, and surplus texts are ignored.
    for (int i = 0; i < grid.columnCount() && i < calculos.size(); ++i) grid.column(i)->setTag(calculos[i]);
    if (columnaMenu >= 0 && columnaMenu < grid.columnCount()) grid.column(columnaMenu)->setIcon(icono::Ecuacion);
}

}  // namespace pellavo::reports
