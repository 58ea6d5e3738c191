/*
 * Works out how much of each feed is used per day and sets it against the stock. cargarConsumo
 * gives the consumption rows and leerSaldos the balances; the caller joins them by feed id and
 * passes both figures to proyectarRenglon, which fills the cells and asks colorBanda for the stock
 * colours. Quantities are kept as formatted text and read back with CDbl, so later steps continue
 * from the whole kilograms shown. Nothing is kept between calls, but the thresholds are read from
 * Globals each time.
 */
#include "stock/projection/StockProjection.h"

#include <QtCore/QDate>
#include <algorithm>
#include <map>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/vb/Format.h"

namespace pellavo::stock::projection {

namespace {

const QString kEnteroStockProjection = QStringLiteral("#,##0");

double numeroStockProjection(const QVariant& v) { return v.isNull() || !v.isValid() ? 0.0 : v.toDouble(); }
bool verdaderoStockProjection(const QVariant& v) { return numeroStockProjection(v) != 0; }

// " and (campo = ? OR campo = ?) " for the ticked recipes.
QString filtroRecetas(const QString& campo, const QStringList& recetas, db::Params& p) {
    // No ticked recipe means no condition at all, so all recipes count.
    if (recetas.isEmpty()) return {};
    QStringList partes;
    for (const QString& r : recetas) {
        partes << campo + QStringLiteral(" = ?");
        p << r;
    }
    // The parentheses keep the OR list together; without them the AND conditions before it would
    // bind to the first recipe only.
    return QStringLiteral(" and (") + partes.join(QStringLiteral(" OR ")) + QStringLiteral(") ");
}

}  // namespace

ConsumoDiario cargarConsumo(db::Connection& conn, const OpcionesConsumo& o) {
    ConsumoDiario out;
    std::unique_ptr<db::Recordset> rs;
    QString fechaTexto;
    qint64 idPrescripcion = 0;
    if (!o.real) {
        QString fechaHora;
        {
            auto pr = conn.open(QStringLiteral("select id, fecha, hora from prescripcion order by id desc"), {},
                                db::LockType::ReadOnly);
            // Returning here leaves hayFuente false, which tells the caller there is no
            // prescription to work from.
            if (pr->eof() || pr->value(0).isNull() || !pr->value(0).isValid()) return out;
            idPrescripcion = pr->value(0).toLongLong();
            const QVariant f = pr->value(1), h = pr->value(2);
            const QString ft = f.isValid() && !f.isNull() ? Format(CDate(f), QStringLiteral("dd/mm/yyyy")) : QString();
            // An hour that reads as a date or time is shown as HH:mm:ss; other text is shown as it
            // is stored.
            QString ht;
            if (h.isValid() && !h.isNull())
                ht = IsDate(h) ? CDate(h).time().toString(QStringLiteral("HH:mm:ss")) : h.toString();
            fechaHora = ft + QLatin1Char(' ') + ht;
        }
        // Values must be added in the order of the question marks in the SQL: prescription id,
        // then recipes, then scenario. Moving one of these blocks means moving its piece of the
        // query too.
        db::Params p{idPrescripcion};
        const QString recetas = filtroRecetas(QStringLiteral("p.descripcion"), o.recetas, p);
        QString escenario;
        if (o.escenario != 0) {
            escenario = QStringLiteral(" and p.id_escenario = ? ");
            p << o.escenario;
        }
        rs = conn.open(QStringLiteral("SELECT d.Alimento, Sum(d.kilos) AS SumaDeCantidad_R, d.id_alimento FROM "
                                      "prescripcion_detalle_alimentos AS d, prescripcion_Viajes AS p WHERE "
                                      "d.id_viaje=p.id_viaje and d.id_prescripcion = p.id_prescripcion and "
                                      "d.id_prescripcion = ? ") +
                           recetas + escenario +
                           QStringLiteral(" GROUP BY d.alimento, d.id_alimento Order by d.alimento"),
                       p, db::LockType::ReadOnly);
        out.etiqueta = QStringLiteral("Datos tomados de la ultima prescripcion Nº ") +
                       Format(double(idPrescripcion), kEnteroStockProjection) + QStringLiteral(" - ") + fechaHora;
    } else {
        const QVariant ultimo = conn.scalar(QStringLiteral("select max(fecha) from lectura_viajes"));
        if (ultimo.isNull() || !ultimo.isValid()) return out;
        const QDate dia = CDate(ultimo).date();
        fechaTexto = Format(dia, QStringLiteral("dd/mm/yyyy"));
        // A half-open range, so the hour of a trip doesn't matter: if the last trip was on 14
        // March at 17:40, everything from 14 March 00:00 up to but not including 15 March 00:00 is
        // taken. The recipe values follow these two, as in the SQL.
        db::Params p{QDateTime(dia, QTime(0, 0)), QDateTime(dia.addDays(1), QTime(0, 0))};
        const QString recetas = filtroRecetas(QStringLiteral("p.des_receta"), o.recetas, p);
        rs = conn.open(QStringLiteral("SELECT d.descripcion, Sum(d.kg_real) AS SumaDeCantidad_R, d.id_alim FROM "
                                      "Lectura_Carga AS d, Lectura_Viajes AS p WHERE d.id_viaje=p.id AND "
                                      "d.kg_real > 0 and p.fecha >= ? and p.fecha < ? ") +
                           recetas + QStringLiteral(" GROUP BY d.descripcion, d.id_alim Order by d.descripcion"),
                       p, db::LockType::ReadOnly);
        out.etiqueta = QStringLiteral("Datos tomados del dia ") + fechaTexto;
    }
    // Set even if the query gives no rows: there is a source, only with nothing consumed under
    // these filters.
    out.hayFuente = true;
    out.tituloColumna = QStringLiteral("Consumo");

    struct Fila {
        QVariant id;
        QString nombre;
        double kg;
    };
    std::vector<Fila> filas;
    // Rows are copied out so that the recordset can be released before the next queries run on the
    // same connection.
    for (; !rs->eof(); rs->moveNext()) filas.push_back({rs->value(2), rs->value(0).toString(), numeroStockProjection(rs->value(1))});
    rs.reset();
    // fechaTexto is filled only for real loads, so with a prescription the caption carries no
    // date.
    if (!filas.empty()) out.tituloColumna = QStringLiteral("Consumo del Dia ") + fechaTexto;

    // Dry matter of every feed at once.
    std::unordered_map<qint64, double> ms;
    {
        auto a = conn.open(QStringLiteral("select id, ms from alimentos"), {}, db::LockType::ReadOnly);
        for (; !a->eof(); a->moveNext()) ms[a->value(0).toLongLong()] = numeroStockProjection(a->value(1));
    }
    // The prescription's concentrates with their feeds, at once.
    std::map<qint64, std::vector<std::pair<qint64, std::pair<QString, double>>>> composicion;
    // When this is skipped the map stays empty, and the loops below add no breakdown.
    if (!o.real && o.incluirConcentrados && !filas.empty()) {
        auto c = conn.open(QStringLiteral("select p.id_con, p.id_ali, a.nombre, p.prop from "
                                          "prescripcion_detalle_concentrado p, prescripcion_alimentos a where "
                                          "p.id_prescripcion = a.id_prescripcion and p.id_ali = a.id_alim and "
                                          "a.id_prescripcion = ?"),
                           {idPrescripcion}, db::LockType::ReadOnly);
        for (; !c->eof(); c->moveNext())
            composicion[c->value(0).toLongLong()].push_back(
                {c->value(1).toLongLong(), {c->value(2).toString(), numeroStockProjection(c->value(3))}});
    }

    double total = 0;
    for (const Fila& f : filas) {
        // The total adds the rounded figures so that it agrees with the column: two feeds of 10.4
        // kg show 10 and 10, and the total is 20, not 21.
        const QString kg = Format(f.kg, kEnteroStockProjection);
        const qint64 id = f.id.toLongLong();
        const auto m = ms.find(id);
        out.renglones.push_back({f.id, f.nombre, kg, m == ms.end() ? 0.0 : m->second});
        total += CDbl(kg);
        // The proportion is a percentage applied to the unrounded kilograms: 250 kg of a
        // concentrate holding a feed at 40 gives that feed 100 kg. The concentrate keeps its own
        // row as well.
        if (const auto c = composicion.find(id); c != composicion.end())
            for (const auto& [idAli, np] : c->second)
                out.desglose.push_back({id, f.nombre, idAli, np.first, f.kg * np.second / 100.0});
    }
    // Each breakdown share joins its feed's row, or a row of its own.
    for (const LineaDesglose& l : out.desglose) {
        const QString kgTexto = Format(l.kg, kEnteroStockProjection);
        // Ids are compared as text because a row's id is a QVariant. A row added by an earlier
        // share is found here too, so a feed used in two concentrates gets one row.
        auto it = std::find_if(out.renglones.begin(), out.renglones.end(), [&](const RenglonConsumo& r) {
            return r.id.toString() == QString::number(l.idAlim);
        });
        if (it != out.renglones.end())
            it->consumo = Format(CDbl(it->consumo) + l.kg, kEnteroStockProjection);
        else
            out.renglones.push_back({l.idAlim, l.nomAlim, kgTexto, QVariant()});
        // Adds the rounded share, in step with the row: 1,200 plus 34.6 shows 1,235, and the total
        // grows by 35.
        total += CDbl(kgTexto);
    }
    out.total = total;
    return out;
}

qint64 colorBanda(double v, double d) {
    const Globals& g = G();
    // With thresholds on, d plays no part and Dias_Stock_Bajo is not consulted: everything above
    // Dias_Stock_Muy_Bajo and below Dias_Stock_Ok is olive.
    if (g.Usar_Umbrales_Stock) {
        if (v <= g.Dias_Sin_Stock) return kRojo;
        if (v <= g.Dias_Stock_Muy_Bajo) return kNaranja;
        if (v < g.Dias_Stock_Ok) return kOliva;
        return kVerde;
    }
    // Fixed bands, for a consumption of 100: 80 is orange, 0 or less is red, 110 is olive and 120
    // or more is green. The v > 0 condition leaves negative stock to the red test.
    if (v > 0 && v < d) return kNaranja;
    if (v <= 0) return kRojo;
    if (v < d + d * 20 / 100) return kOliva;
    return kVerde;
}

CeldasProyeccion proyectarRenglon(double b, double d, double dias) {
    CeldasProyeccion c;
    c.stockActual = Format(b, kEnteroStockProjection);
    c.consumoProyectado = Format(d * dias, kEnteroStockProjection);
    c.colorActual = colorBanda(b, d);
    // Uses the rounded consumption but the unrounded balance: a balance of 1,000 with 300 a day
    // over 2 days leaves 400.
    const double p = b - CDbl(c.consumoProyectado);
    c.stockProyectado = Format(p, kEnteroStockProjection);
    c.colorProyectado = colorBanda(p, d);
    // The rounded stock decides, so a balance of 0.3 kg counts as 0 and shows "Sin Stock" when
    // thresholds are off.
    const double s = CDbl(c.stockActual);
    // Zero consumption is included here, which also keeps the division below from having a zero
    // divisor.
    const bool sin = G().Usar_Umbrales_Stock ? (s <= G().Dias_Sin_Stock || d == 0) : (s <= 0 || d == 0);
    if (sin) {
        c.enElTiempo = QStringLiteral("Sin Stock");
        c.colorTiempo = kRojo;
    } else {
        // 1,000 kg at 300 a day is 3.33, shown as "3 Días". The value goes through qint64 to drop
        // the thousands separator, since iconoNivel parses this text back and "1,234" would not
        // read as a number.
        c.enElTiempo = QString::number(qint64(CDbl(Format(s / d, kEnteroStockProjection)))) + QStringLiteral(" Días");
        c.colorTiempo = kNegro;
    }
    return c;
}

double Saldos::saldo(qint64 id) const {
    const auto c = clases.find(id);
    // The kind is checked before the balance, so a feed of kind Otra gives 0 even if the balance
    // map has an entry for it.
    if (c == clases.end() || c->second == Clase::Otra) return 0;
    const auto s = saldos.find(id);
    return s == saldos.end() ? 0.0 : s->second.saldo;
}

Saldos::Clase Saldos::clase(qint64 id) const {
    const auto c = clases.find(id);
    return c == clases.end() ? Clase::Otra : c->second;
}

Saldos leerSaldos(db::Connection& conn) {
    Saldos out;
    {
        auto rs = conn.open(QStringLiteral("select id, alimento, concentrado, mezcla from alimentos"), {},
                            db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            Saldos::Clase k = Saldos::Clase::Otra;
            // The alimento flag wins over the others, and mezcla is looked at only when
            // concentrado is set; a row with mezcla alone stays Otra.
            if (verdaderoStockProjection(rs->value(1))) k = Saldos::Clase::Alimento;
            else if (verdaderoStockProjection(rs->value(2))) k = verdaderoStockProjection(rs->value(3)) ? Saldos::Clase::Mezcla : Saldos::Clase::Concentrado;
            out.clases[rs->value(0).toLongLong()] = k;
        }
    }
    out.saldos = Comprobar_Stock_Todos(conn);
    return out;
}

// daysTo gives 0 for today, so today is 1 day, tomorrow 2 and yesterday 0; earlier dates give a
// negative count.
double diasHasta(const QDate& fecha) { return double(QDate::currentDate().daysTo(fecha)) + 1; }

}  // namespace pellavo::stock::projection
